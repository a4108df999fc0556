/*
 * Finds the first letter of a Chinese character's pronunciation and builds abbreviation strings
 * from names. A character is encoded to GBK. A two-byte code inside one of the sound-ordered
 * ranges gives its letter directly; anything else is looked up in the BM_JP table, whose rows
 * seed::pinyinRows() produces from jpRows. PinyinAbbrev() joins those letters for a whole string,
 * keeping ASCII as it is, and writeAbbrevs() stores the abbreviations of many rows in one
 * transaction. The overloads without a database use Db::main().
 */
#include "pinyin.h"

#include "database.h"
#include "gbk.h"
#include "seed.h"
#include "txguard.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// One inclusive span of two-byte codes, first to last, whose codes all share one letter.
struct Range
{
    int first;
    int last;
    char letter;
};

// First-level GB2312 characters by the initial of their pronunciation. There are none for I, U
// and V; D189-D1B8 lies between X and Y and holds no range.
// clang-format off
constexpr Range ranges[] = {
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
    {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'},
    {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'}, {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'},
    {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
    {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD188, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
};
// clang-format on

// Characters the ranges miss, by initial: every second-level GB2312 character (ordered by
// radical, not sound), the first-level ones in D1A1-D1B8, and GBK characters common in names
// and brands. A polyphone takes the reading it has in goods and family names (瞿 Q, 晟 S). A
// fresh database gets them as BM_JP rows.
struct JpRow
{
    // letter is a char16_t so it converts straight to a QChar. chars is a null-terminated UTF-16
    // literal in which each QChar becomes its own BM_JP row. One letter may span several entries.
    char16_t letter;
    const char16_t *chars;
};
// clang-format off
const JpRow jpRows[] = {
    {u'A', u"嗳嫒瑷暧庵谙鹌黯坳拗鏖嗷獒遨锕霭桉铵揞犴媪岙廒聱螯鳌吖"},
    {u'B', u"亳钯粑掰捭呗鞴坂阪钣瘢煲鸨葆褓陂碚鐾犇贲锛畚坌甏荸吡妣铋荜筚"},
    {u'B', u"箅滗哔跸弼璧嬖砭煸缏汴忭苄飑镖骠飙鳔婊缤槟镔傧殡膑髌鬓邴禀饽"},
    {u'B', u"啵钹礴簸擘檗逋钸晡卟钚瓿枹茇菝岜魃灞蓓褙悖孛邶鹎狴庳婢裨髀濞"},
    {u'B', u"薜匕俾秕舭"},
    {u'C', u"嚓骖璨粲孱谄冁忏羼伧嘈漕艚螬恻岑涔噌侪猹槎衩汊姹钗婵蟾潺廛躔"},
    {u'C', u"苌伥昶怅鬯徜嫦晁焯砗琛嗔宸谶碜榇龀铖柽埕裎酲枨蛏眵笞螭媸魑坻"},
    {u'C', u"墀篪茌豉褫叱饬敕啻傺忡茺艟憧舂铳俦帱惆瘳雠樗刍蜍杵憷怵搋踹氚"},
    {u'C', u"舡遄舛钏怆陲棰槌蝽莼鹑踔辍龊呲茈糍祠鹚苁枞骢璁淙琮楱辏蔟猝蹙"},
    {u'C', u"酢撺汆爨萃啐悴毳皴忖蹉嵯锉厝脞膪"},
    {u'D', u"哒耷沓妲怛笪靼鞑岱迨绐甙黛玳聃儋眈箪赕啖澹萏宕砀菪裆谠凼叨忉"},
    {u'D', u"氘焘纛嘚锝镫磴羝镝籴荻觌砥骶柢诋棣睇谛嗲巅癫阽玷钿坫簟癜貂铞"},
    {u'D', u"铫垤喋堞耋鲽仃酊耵啶腚碇铥岽鸫氡垌胨峒蔸篼钭蚪窦渎椟牍黩髑笃"},
    {u'D', u"芏蠹煅椴簖怼碓镦礅趸盹沌炖砘咄铎踱亸哚"},
    {u'E', u"婀屙莪锇阏呃苊轭垩谔愕萼颚腭锷鹗噩鳄蒽摁鸸迩珥铒佴"},
    {u'F', u"垡砝蕃燔璠梵舫鲂扉绯霏鲱淝腓悱斐榧翡狒痱镄玢鼢棼偾鲼瀵沣砜葑"},
    {u'F', u"酆俸缶呋趺麸跗稃凫芙孚怫苻茯罘郛艴蜉莩菔蝠黻绂绋韨滏黼拊驸赙"},
    {u'F', u"蝮鲋鳆馥"},
    {u'G', u"尕尜钆旮垓陔赅丐戤尴泔苷坩酐矸橄擀澉淦旰绀罡筻缟槔睾锆诰郜圪"},
    {u'G', u"纥仡哿舸搿嗝膈塥镉鬲虼艮亘茛哏赓鲠哽绠肱觥珙佝岣枸篝鞲缑诟彀"},
    {u'G', u"觏媾遘牯蛄觚酤鸪菰鹘毂罟钴嘏臌瞽汩诂牿崮梏锢痼鲴呱胍栝鸹诖倌"},
    {u'G', u"掴莞鳏掼涫盥鹳胱犷桄妫皈鲑宄庋匦晷簋刿桧鳜衮绲磙鲧埚崞聒帼虢"},
    {u'G', u"馘椁蜾猓"},
    {u'H', u"鹄铪嗨醢胲顸蚶鼾邗焓晗菡颔瀚撖绗颃蒿嚆薅濠皓灏颢昊诃嗬阖翮壑"},
    {u'H', u"蘅訇薨闳泓荭蕻黉讧瘊篌糇骺吽逅堠鲎轷烀滹囫煳鹕槲猢觳浒琥冱岵"},
    {u'H', u"怙戽祜笏扈瓠鹱骅铧桦獾郇洹萑锾寰缳鬟奂浣逭漶鲩擐肓隍徨湟遑潢"},
    {u'H', u"璜篁癀蟥鳇诙咴珲麾隳虺洄茴恚喙蕙哕彗缋蟪阍馄溷诨劐攉锪耠夥钬"},
    {u'H', u"镬藿嚯"},
    {u'J', u"伽炅丌叽乩剞唧屐犄跻嵇羁咭岌亟佶姞殛戢蒺蕺瘠笈麂虮戟掎荠霁觊"},
    {u'J', u"暨跽髻鲚鲫骥稷偈迦浃郏恝戛铗蛱岬胛瘕犍湔缣鹣鲣鞯睑锏趼谫蹇戬"},
    {u'J', u"翦搛裥楗毽腱踺僭谏豇缰礓耩犟糨绛茭蛟跤鲛姣佼徼皎湫峤噍醮疖喈"},
    {u'J', u"嗟桀羯婕讦拮颉碣骱诘鲒廑衿矜堇卺槿瑾馑妗荩赆缙噤觐泾菁腈旌儆"},
    {u'J', u"阱刭胫婧獍迳靓扃鸠阄赳啾鬏僦柩桕鹫苴雎掬锔犋踽龃榉屦窭遽醵讵"},
    {u'J', u"钜飓倨蠲镌锩狷涓隽鄄谲珏玦桷觖厥劂噘獗蹶爝镢矍孓戋哜珺"},
    {u'K', u"咔佧胩剀垲恺铠锴忾阚龛戡莰瞰钪闶犒尻栲铐颏髁珂轲岢钶蝌疴嗑缂"},
    {u'K', u"锞氪骒裉铿倥崆箜芤蔻叩筘刳骷绔喾侉蒯郐哙狯脍髋诓哐邝圹纩夼馗"},
    {u'K', u"逵喹揆暌睽蝰夔跬匮喟愦蒉聩篑悃阃琨锟醌鲲髡堃"},
    {u'L', u"旯邋剌砬镧岚斓褴漤榄罱埌阆锒稂蒗崂唠铑痨醪栳铹耢仂叻泐嘞鳓塄"},
    {u'L', u"嫘缧檑羸耒诔酹愣骊鹂蓠嫠缡罹藜黧鲡蠡醴澧逦俪郦枥砺苈莅栎疠蛎"},
    {u'L', u"跞詈猁溧篥呖唳坜娌粝奁琏裢蠊鲢楝潋殓臁蔹椋墚踉蓼嘹獠缭钌尥冽"},
    {u'L', u"洌埒捩趔躐鬣啉遴嶙辚麟廪懔檩蔺膦躏囹泠苓柃瓴聆蛉鲮棂酃呤绫熘"},
    {u'L', u"浏骝镏旒鎏遛锍鹨垅茏泷珑栊胧砻偻蒌喽嵝蝼髅镂瘘噜垆泸栌轳胪鸬"},
    {u'L', u"舻鲈橹镥辂渌逯漉辘氇璐簏鹭娈栾鸾脔銮锊捋囵猡椤脶镙倮蠃瘰泺珞"},
    {u'L', u"荦雒漯"},
    {u'M', u"泖嬷麽犸杩蟆霾劢荬唛嫚缦幔熳镘墁邙硭漭蟒茆旄牦蝥蟊峁昴瑁耄懋"},
    {u'M', u"袤瞀嵋湄猸楣镅鹛浼袂魅扪钔焖懑虻甍瞢蠓艋懵蠛咪祢猕縻麋芈弭敉"},
    {u'M', u"脒宓谧嘧湎腼黾眄渑喵淼缈杪眇邈咩乜篾珉岷玟缗泯闵愍鳘冥茗溟暝"},
    {u'M', u"瞑酩缪谟馍嫫殁蓦貊镆瘼耱哞眸鍪沐苜钼"},
    {u'N', u"捺镎肭艿萘鼐囡楠喃赧腩囔曩馕猱硇蛲瑙呶孬铙垴讷恁铌猊鲵旎伲昵"},
    {u'N', u"睨鲇鲶辇埝廿袅茑嬲脲陧嗫颞蹑咛甯妞忸狃侬哝耨孥驽胬恧钕衄傩锘"},
    {u'N', u"喏"},
    {u'O', u"噢讴瓯怄"},
    {u'P', u"埤葩杷筢俳哌蒎蟠爿蹒袢襻彷庖狍匏疱醅锫帔旆霈辔湓嘭怦蟛丕纰邳"},
    {u'P', u"铍噼枇蚍罴蜱貔鼙仳圮擗癖淠媲睥甓犏翩骈胼蹁谝剽缥螵殍瞟嘌嫖氕"},
    {u'P', u"苤姘嫔颦榀俜娉枰鲆钋鄱皤叵钷笸珀掊裒噗匍璞濮镤溥氆镨蹼"},
    {u'Q', u"蛐亓芪岐圻耆颀蛴蕲鳍麒骐琪淇萁綦祺蜞綮杞芑屺绮碛槭葺汔憩茜倩"},
    {u'Q', u"椠戗跄锖锵蜣镪樯嫱戕硗跷劁憔谯樵荞诮挈锲箧惬妾郄衾芩嗪溱噙檎"},
    {u'Q', u"锓吣揿螓圊蜻鲭檠黥磬謦罄箐穹邛筇蛩銎蚯楸鳅犰俅逑巯赇裘蝤鼽糗"},
    {u'Q', u"岖诎祛麴劬朐鸲蕖磲璩蘧氍癯衢蠼瞿阒觑悛荃诠辁铨鬈绻阕悫逡"},
    {u'R', u"苒蚺髯禳瀼穰荛桡娆荏稔轫仞饪衽葚狨嵘榕蝾糅蹂鞣铷嚅濡薷襦颥洳"},
    {u'R', u"溽缛蓐朊蕤芮枘蚋睿偌箬"},
    {u'S', u"俟仨挲飒卅脎噻毵糁馓鳋缫臊埽铯穑啬铩痧裟鲨歃唼霎酾芟姗钐舢跚"},
    {u'S', u"潸膻骟讪疝剡鄯嬗蟮殇觞绱筲艄蛸杓苕劭潲畲猞佘揲歙厍麝滠诜哂矧"},
    {u'S', u"谂渖胂蜃笙眚晟嵊蓍鲺炻埘莳鲥豕贳舐轼铈弑谥筮螫艏狩绶殳纾姝倏"},
    {u'S', u"菽摅毹秫塾沭腧澍唰蟀闩涮孀妁铄嗍搠蒴槊咝鸶缌蛳厮锶澌汜兕姒祀"},
    {u'S', u"泗驷笥耜忪凇崧淞菘嵩悚竦嗖溲馊飕锼螋叟嗾瞍薮稣夙涑谡嗉愫蔌觫"},
    {u'S', u"簌狻荽眭睢濉谇燧邃狲荪飧隼榫娑桫睃嗦羧唢昇"},
    {u'T', u"铤铊溻鳎闼嗒榻骀邰炱跆鲐薹肽钛昙郯锬忐钽铴羰镗饧溏瑭樘螗螳醣"},
    {u'T', u"帑傥耥韬饕洮啕鼗忑忒铽滕缇鹈醍倜悌逖裼畋阗忝殄掭祧笤龆蜩髫鲦"},
    {u'T', u"窕粜萜餮町莛婷葶蜓霆梃嗵仝佟茼砼僮潼恸骰荼酴钍堍菟抟疃彖煺暾"},
    {u'T', u"饨豚氽佗坨沱沲柁砣跎酡橐庹柝箨"},
    {u'W', u"佤腽崴隗纨剜菀琬脘畹蜿绾罔辋惘魍偎逶隈葳煨薇圩帏沩闱涠帷嵬炜"},
    {u'W', u"玮洧娓诿猥痿艉韪鲔軎猬阌雯刎汶璺蓊蕹倭莴喔肟幄渥硪龌圬邬唔浯"},
    {u'W', u"蜈鼯仵庑忤怃迕牾鹉兀阢杌芴焐婺痦骛寤鹜鋈"},
    {u'X', u"选癣眩绚靴薛学穴雪血勋熏循旬询寻驯巡殉汛训讯逊迅兮晞唏奚浠淅"},
    {u'X', u"菥欷翕皙僖嬉蜥蹊醯曦羲觋阋隰玺徙屣葸禊舄郗蓰屃呷狎柙硖遐瑕黠"},
    {u'X', u"罅氙祆籼莶跹酰暹娴痫鹇冼猃蚬筅燹岘苋霰芗缃葙骧庠饷飨鲞蟓枭哓"},
    {u'X', u"枵骁绡逍潇箫魈崤筱偕勰撷缬绁亵渫榍榭廨獬薤邂燮瀣躞昕莘歆馨鑫"},
    {u'X', u"囟陉硎擤荇悻芎咻庥鸺貅馐髹岫溴盱砉胥顼诩栩糈醑洫勖溆煦谖萱揎"},
    {u'X', u"暄煊儇痃漩璇炫泫铉渲楦碹镟琇"},
    {u'Y', u"桠伢岈琊睚痖迓垭娅砑氩揠恹胭崦菸湮腌鄢嫣闫妍芫筵檐兖俨偃厣郾"},
    {u'Y', u"琰罨魇鼹晏焱滟酽谳餍赝泱鞅炀徉烊蛘怏恙幺夭吆爻肴轺珧徭繇鳐杳"},
    {u'Y', u"窈崾鹞曜揶铘邺晔烨谒靥咿猗欹漪噫黟圯诒怡迤饴咦荑贻眙酏痍嶷钇"},
    {u'Y', u"苡舣旖弋刈佚呓佾峄怿驿奕弈羿轶悒挹埸翊缢瘗蜴熠镒劓殪薏翳癔镱"},
    {u'Y', u"懿洇氤铟喑堙垠狺鄞夤龈霪吲蚓瘾茚胤莺瑛嘤撄罂璎鹦膺茔荥萦楹滢"},
    {u'Y', u"蓥潆嬴瀛郢颍瘿媵唷邕墉慵壅镛鳙饔喁甬俑攸呦尢柚疣莜莸蚰鱿猷蝣"},
    {u'Y', u"卣莠铕牖黝侑囿宥蚴鼬纡瘀妤欤於臾禺竽舁狳谀馀萸雩嵛揄腴瑜觎窬"},
    {u'Y', u"蝓伛俣圄圉庾瘐窳龉聿妪饫昱钰谕阈鹆煜蓣毓蜮燠鹬鬻鸢眢箢沅爰鼋"},
    {u'Y', u"塬圜橼螈垸媛掾瑗刖钺樾龠瀹纭芸昀氲狁殒郓恽愠韫熨玥垚"},
    {u'Z', u"粢苎咂拶甾崽糌簪昝趱錾瓒臧驵奘唣啧帻笮舴箦赜仄昃谮缯罾锃甑吒"},
    {u'Z', u"揸楂齄砟咤痄蚱砦瘵旃谵搌鄣嫜獐璋蟑仉嶂幛钊诏笊棹蜇辄谪摺磔赭"},
    {u'Z', u"褶柘鹧浈祯蓁榛箴胗轸畛缜稹圳鸩朕赈峥钲铮筝徵诤卮栀祗胝埴絷跖"},
    {u'Z', u"摭踯芷祉咫枳轵黹酯忮豸帙郅栉陟桎贽轾鸷彘骘雉膣觯踬舯锺螽冢踵"},
    {u'Z', u"妯碡纣绉胄荮酎籀侏邾洙茱铢槠潴橥竺舳瘃躅渚麈伫杼炷疰箸翥颛啭"},
    {u'Z', u"馔隹骓惴缒肫窀倬涿斫浞诼禚擢濯镯赀缁谘孳嵫辎觜趑锱龇髭鲻姊秭"},
    {u'Z', u"耔笫梓訾恣眦腙偬粽驺诹陬鄹鲰菹镞俎躜缵攥蕞樽鳟撙阼怍祚胙唑喆"},
    // The rest of the second-level characters, radicals included, by their usual reading.
    {u'A', u"埯捱嗄嗌骜砹锿鏊"},
    {u'B', u"匾勹冫弁萆蒡摒嘣豳愎浜孢飚灬碥畀镳鹁瘭癍窆裱褊蝙笾篦舨襞醭蹩趵跛"},
    {u'B', u"踣龅鲅鳊髟"},
    {u'C', u"亍丞谌坼艹菖蒇抻哧啜嗤嘬彳徂馇怊惝阊澶辶屮娼骣绌巛璀杈楮榱檫殂觇"},
    {u'C', u"氅腠塍禅礤瞠锸镡镩镲矬鸱痤瘥瘛褚耖虿蚩鹾踟蹰蹴鲳黜黪"},
    {u'D', u"氐刂邸埭呔咚嘟嘀噔嶝娣缍玎殚戥牒胴憝硐碲铛瓞疔疸瘅裰褡簦踮蹀鲷"},
    {u'E', u"诶鲕"},
    {u'F', u"匚匐阝邡芾蘩唪幞幡妃枋桴祓砩畈钫蚨蜚篚蹯"},
    {u'G', u"丨卦藁廾尬呙咣槁轱杲戆硌疳袼蚣蝈笱骼"},
    {u'H', u"劾荟唿嗥後惚沆浍珩桁曷晖盍颌虍蚝蚵蠖醐踝斛"},
    {u'J', u"冂僬卩墼艽芨芰苣莒茳菅葭蒹蕨挢捃噱囝崛嵴憬洎洚謇迥彐弪孑畿玑珈琚"},
    {u'J', u"枧桊椐楫榘橛橘赍牮敫肼齑矶钅镓鹪痂裾皲蚧笄笕笳袈趄跏鞫麇"},
    {u'K', u"伉侃诳堀蒈恪悝溘贶眍瞌锎稞窠蛞"},
    {u'L', u"俚莨摞撸咧啷喱崃徕闾涞濑濂寮绺榈轹赉膂戾睐瞵铼锂稆鹩疬瘌癃癞裣褛"},
    {u'L', u"耧蜊螂笠籁粼翎雳鳢魉"},
    {u'M', u"仫侔冖勐坶茉苠莓蘼沔汨宀毪朦礞秣鹋颟蛑蜢螨艨糸貘鳗鞔髦"},
    {u'N', u"佞坭蘖搦攮嗯怩弩柰黏疒衲聍蝻臬"},
    {u'O', u"耦"},
    {u'P', u"丿陴郫堋芘拚庀泮滂逄攴牝攵脬疋螃"},
    {u'Q', u"佥阡凵芊芡苘茕萋葜掮嘁岍犭悭愀慊阙丬骞搴褰遒缱缲琦桤肷炝愆畎钤袷"},
    {u'Q', u"襁虔虬蜷筌箝羟跫鞒髂黢"},
    {u'R', u"亻肜"},
    {u'S', u"厶埏垧扌搡彡饣氵纟椹熵礻磉瘙颡鳝"},
    {u'T', u"乇佻亠遢绨慝覃趿鼍"},
    {u'W', u"芄呒囗妩娲"},
    {u'X', u"巽谑埙荀荨蓿蕈薰藓峋徇獯饩忄恂洵浔樨曛熹禧泶穸窨螅蟋舾粞醺踅跣鲟"},
    {u'X', u"鳕鼷"},
    {u'Y', u"讠廴肀衤筠"},
    {u'Z', u"丶哳啁夂迮桢痣蛭"},
};
// clang-format on

} // namespace

QByteArray Pinyin::toGbk(const QString &character)
{
    // An empty string, or one Gbk::encode rejects, gives an empty array. Callers then see a size
    // other than 2 and go to the table.
    if (character.isEmpty())
        return {};
    bool ok = false;
    const QByteArray bytes = Gbk::encode(character, &ok);
    return ok ? bytes : QByteArray();
}

QChar Pinyin::initialOfCode(int gbCode)
{
    // GBK's extension puts characters such as 話 (D492) between the GB2312 ones of a range;
    // only a trail byte of A1-FE is a GB2312 character ordered by sound.
    const int trail = gbCode & 0xFF;
    // 0xD492 has trail 0x92, below A1, so it returns null before the scan that would otherwise
    // place it in the span ending at 0xD4D0.
    if (trail < 0xA1 || trail > 0xFE)
        return {};
    // A linear scan where the first span holding the code wins. A code outside every span returns
    // a null QChar and leaves the choice to the caller.
    for (const Range &r : ranges) {
        if (gbCode >= r.first && gbCode <= r.last)
            return QChar::fromLatin1(r.letter);
    }
    return {};
}

QChar PinyinInitial(const QString &character, QString *error)
{
    return PinyinInitial(Db::main(), character, error);
}

QChar PinyinInitial(QSqlDatabase db, const QString &character, QString *error)
{
    const QByteArray gbk = Pinyin::toGbk(character);
    // Only a two-byte encoding can carry a code for the ranges; any other size goes straight to
    // the table.
    if (gbk.size() == 2) {
        // Lead byte high, trail byte low: the bytes B0 A1 make 0xB0A1.
        const int code = (quint8(gbk.at(0)) << 8) | quint8(gbk.at(1));
        const QChar letter = Pinyin::initialOfCode(code);
        if (!letter.isNull())
            return letter;
    }
    // A query that cannot run reports its error text. A character with no row simply returns null
    // and leaves error untouched.
    QSqlQuery q = Db::query(db, QStringLiteral("select jp from BM_JP where mc=?"), { character });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return {};
    }
    if (!q.next())
        return {};
    const QString jp = q.value(0).toString();
    // Only the first character of jp counts; an empty jp gives null.
    return jp.isEmpty() ? QChar() : jp.at(0);
}

QString PinyinAbbrev(const QString &text, QString *error)
{
    return PinyinAbbrev(Db::main(), text, error);
}

QString PinyinAbbrev(QSqlDatabase db, const QString &text, QString *error)
{
    QString out;
    // Null results are cached too, so a character with no initial is queried only once per call.
    QHash<QString, QChar> seen; // a name often repeats a character
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0)
            continue;
        // ASCII passes through unchanged, so the letters and digits of a name such as "A4..." stay
        // in the abbreviation.
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        QString character(c);
        // A surrogate pair is joined so the whole code point is encoded and looked up as one
        // character. A lone surrogate goes on alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            character += text.at(++i);
        auto it = seen.constFind(character);
        if (it == seen.constEnd()) {
            QString err;
            const QChar letter = PinyinInitial(db, character, &err);
            // Any lookup error aborts with an empty result, so a partial abbreviation is never
            // returned. A character that merely has no initial is dropped, and that is not an
            // error.
            if (!err.isEmpty()) {
                if (error)
                    *error = err;
                return {};
            }
            // insert returns an iterator to the new entry, so the code below reads it like a
            // cached hit.
            it = seen.insert(character, letter);
        }
        if (!it->isNull())
            out += *it;
    }
    return out;
}

QList<seed::Row> seed::pinyinRows()
{
    QList<Row> rows;
    const QStringList columns = { QStringLiteral("mc"), QStringLiteral("jp") };
    for (const JpRow &r : jpRows) {
        const QString chars = QString::fromUtf16(r.chars);
        const QString letter(QChar(r.letter));
        // Each character of an entry gets its own row with columns mc and jp, in the order of
        // jpRows.
        for (const QChar c : chars)
            rows.append({ QStringLiteral("BM_JP"), columns, { QString(c), letter } });
    }
    return rows;
}

bool Pinyin::writeAbbrevs(QSqlDatabase db, const QString &table, const QStringList &keyColumns,
    const QList<KeyedName> &rows, const std::function<void(int)> &progress, QString *error)
{
    // Stores the text in error when given, and returns false so each failure can be returned in
    // one line.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // All updates share one transaction. Every failure below returns before commit() is reached,
    // leaving the guard uncommitted.
    TransactionGuard tx(db);
    if (!tx.isActive())
        return fail(tx.lastError());
    QStringList where;
    // keyColumns {"a", "b"} give "update T set JP = ? where a = ? and b = ?". JP is bound at 0 and
    // the keys from 1, in the order of row.key, which must follow keyColumns.
    for (const QString &k : keyColumns)
        where << k + QStringLiteral(" = ?");
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("update %1 set JP = ? where %2")
                            .arg(table, where.join(QStringLiteral(" and ")))))
        return fail(update.lastError().text());
    int n = 0;
    for (const KeyedName &row : rows) {
        QString err;
        // Lookups run on the same connection, and so inside this transaction.
        const QString jp = PinyinAbbrev(db, row.name, &err);
        if (!err.isEmpty())
            return fail(err);
        update.bindValue(0, jp);
        for (int i = 0; i < row.key.size(); ++i)
            update.bindValue(i + 1, row.key.at(i));
        if (!update.exec())
            return fail(update.lastError().text());
        if (progress)
            progress(++n);
    }
    // Releases the prepared statement's pending state before the commit.
    update.finish();
    if (!tx.commit())
        return fail(tx.lastError());
    return true;
}
