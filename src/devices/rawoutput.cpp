/*
 * Delivers bytes unchanged, either to a file or device path opened for appending, or as one job to
 * the lp command with raw output. send resolves a port name through DevicePorts::rawTarget and
 * hands the result to sendToTarget, which picks the route by the "lp:" prefix. Every failure
 * returns false and, when an error pointer is given, leaves a message for the user in it.
 */
#include "rawoutput.h"

#include "deviceports.h"

#include <QFile>
#include <QProcess>

namespace RawOutput {

static bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

static bool sendToQueue(const QString &queue, const QByteArray &bytes, QString *error)
{
    // CUPS's lp takes the job on its standard input; "-o raw" keeps the filters off the bytes.
    QStringList args = { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("raw") };
    // With "lp:" alone the queue is empty and no -d is passed, so lp uses its default destination.
    if (!queue.isEmpty())
        args << QStringLiteral("-d") << queue;
    QProcess lp;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(5000))
        return failWith(error, QStringLiteral("无法启动打印命令 lp：%1").arg(lp.errorString()));
    lp.write(bytes);
    lp.closeWriteChannel();
    // A job still running after 15 seconds is killed and given one more second to end before the
    // failure is reported.
    if (!lp.waitForFinished(15000)) {
        lp.kill();
        lp.waitForFinished(1000);
        return failWith(error, QStringLiteral("打印命令 lp 没有响应"));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return failWith(error, QStringLiteral("打印失败：%1").arg(why));
    }
    return true;
}

bool sendToTarget(const QString &target, const QByteArray &bytes, QString *error)
{
    // The prefix is tested before emptiness, so "lp:" alone goes to the default queue rather than
    // failing as empty.
    if (target.startsWith(QLatin1String(DevicePorts::RawQueuePrefix)))
        return sendToQueue(target.mid(int(qstrlen(DevicePorts::RawQueuePrefix))), bytes, error);
    if (target.isEmpty())
        return failWith(error, QStringLiteral("没有指定打印端口"));

    QFile device(target);
    // Append: a printer device ignores it, and a file standing in for one keeps every job.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append))
        return failWith(error, QStringLiteral("无法打开 %1：%2").arg(target, device.errorString()));
    // A short write or a failed flush counts as failure, so a partly written job is reported.
    if (device.write(bytes) != bytes.size() || !device.flush()) {
        const QString why = device.errorString();
        return failWith(error, QStringLiteral("无法写入 %1：%2").arg(target, why));
    }
    device.close();
    return true;
}

bool send(const QString &portName, const QByteArray &bytes, QString *error)
{
    const QString target = DevicePorts::rawTarget(portName);
    if (target.isEmpty())
        return failWith(error, QStringLiteral("找不到打印端口 %1").arg(portName));
    return sendToTarget(target, bytes, error);
}

} // namespace RawOutput
