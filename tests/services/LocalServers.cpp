#include "LocalServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace {
const char* const kPython = "/usr/bin/python3";   // Debian's, with python3-aiosmtpd
}

QString servicesScript(const char* name)
{
    return QDir(QStringLiteral(SERVICES_TEST_DIR)).filePath(QString::fromLatin1(name));
}

std::unique_ptr<ScriptServer> startWebServer(const QString& root, const QString& certPem, const QString& keyPem)
{
    QStringList args{QStringLiteral("--root"), root};
    if (!certPem.isEmpty())
        args << QStringLiteral("--cert") << certPem << QStringLiteral("--key") << keyPem;
    return std::make_unique<ScriptServer>(servicesScript("http_server.py"), args);
}

ScriptServer::ScriptServer(const QString& script, const QStringList& args)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QString::fromLatin1(kPython), QStringList{script} + args);
    if (!process_.waitForStarted(10000))
        return;
    QElapsedTimer t;
    t.start();
    QByteArray line;
    while (t.elapsed() < 20000 && process_.state() == QProcess::Running) {
        if (!process_.canReadLine() && !process_.waitForReadyRead(500))
            continue;
        line = process_.readLine().trimmed();
        if (line.startsWith("READY ")) {
            port_ = line.mid(6).toInt();
            return;
        }
    }
}

ScriptServer::~ScriptServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ScriptServer::output()
{
    return QString::fromUtf8(process_.readAllStandardOutput() + process_.readAllStandardError());
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(timeoutMs);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

TestCertificates makeCertificates(const QString& dir)
{
    TestCertificates c;
    const QDir d(dir);
    c.caPem = d.filePath("ca.pem");
    c.serverPem = d.filePath("server.pem");
    c.serverKey = d.filePath("server.key");
    c.strangerPem = d.filePath("stranger.pem");
    c.strangerKey = d.filePath("stranger.key");
    const QString caKey = d.filePath("ca.key"), csr = d.filePath("server.csr"), ext = d.filePath("ext.cnf");
    QFile e(ext);
    if (!e.open(QIODevice::WriteOnly))
        return c;
    e.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    e.close();
    const QString openssl = QStringLiteral("openssl");
    const QString days = QStringLiteral("2");
    c.ok = runProgram(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", c.caPem,
                                "-days", days, "-subj", "/CN=Lumaris Test CA"}) == 0 &&
           runProgram(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", c.serverKey, "-out", csr, "-subj",
                                "/CN=127.0.0.1"}) == 0 &&
           runProgram(openssl, {"x509", "-req", "-in", csr, "-CA", c.caPem, "-CAkey", caKey, "-CAcreateserial", "-out",
                                c.serverPem, "-days", days, "-extfile", ext}) == 0 &&
           runProgram(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.strangerKey, "-out",
                                c.strangerPem, "-days", days, "-subj", "/CN=127.0.0.1", "-addext",
                                "subjectAltName=IP:127.0.0.1"}) == 0;
    return c;
}

const TestCertificates& sharedCertificates()
{
    static QTemporaryDir dir;
    static const TestCertificates certificates = makeCertificates(dir.path());
    return certificates;
}

QJsonObject readMail(const QString& emlPath, const QString& dir)
{
    QByteArray out;
    if (runProgram(QString::fromLatin1(kPython), {servicesScript("read_mail.py"), emlPath, dir}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

void setUpdateTransport(const QString& caPem, bool plainHttp)
{
    if (!caPem.isEmpty()) qputenv("LUMARIS_UPDATE_CAFILE", caPem.toUtf8());
    else qunsetenv("LUMARIS_UPDATE_CAFILE");
    if (plainHttp) qputenv("LUMARIS_UPDATE_PLAIN_HTTP", "1");
    else qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
}
