#include "httpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace {

struct Module
{
    CreateHttpClient create = nullptr;
    QString error;
};

// Beside the program, where it is built and installed with it; else in the program's folder
// next to this one's, as for the tests and benchmarks, which the build puts beside bin/.
QString moduleFile()
{
    const QString name = QStringLiteral(BRELNO_HTTP_MODULE_FILE);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString built = here.filePath(QStringLiteral("../bin/") + name);
    return QFileInfo::exists(built) ? QDir::cleanPath(built) : beside;
}

const Module &module()
{
    static Module m;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const QString file = moduleFile();
        QLibrary library(file);
        m.create = reinterpret_cast<CreateHttpClient>(library.resolve(BRELNO_HTTP_CLIENT_ENTRY));
        if (!m.create)
            m.error = QStringLiteral("无法加载短信通讯模块（%1）：%2")
                          .arg(QDir::toNativeSeparators(file), library.errorString());
        // The module stays loaded for the rest of the run.
    });
    return m;
}

} // namespace

std::unique_ptr<HttpClient> makeHttpClient(QString *error)
{
    const Module &m = module();
    if (!m.create) {
        if (error)
            *error = m.error;
        return nullptr;
    }
    return std::unique_ptr<HttpClient>(m.create());
}
