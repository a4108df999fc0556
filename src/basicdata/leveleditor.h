#pragma once

class EditorWindow;

// TBM_KHJB "会员级别": the member levels, a batch editor. A level's code assigned (typed or
// changed) resets its discount ZK to 1.
EditorWindow *createLevelEditor();
