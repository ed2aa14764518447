#pragma once
// Real servers on 127.0.0.1 that the tests start and stop: the SMTP relay and web server
// scripts and throw-away certificates made by openssl.
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

/** A child process that prints "READY <port>" when it listens; killed on destruction. */
class ScriptServer
{
public:
    ScriptServer(const QString& script, const QStringList& args);
    ~ScriptServer();
    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    QString output();

private:
    QProcess process_;
    int port_ = 0;
};

/** A CA, a server certificate for 127.0.0.1 signed by it, and a second self-signed one. */
struct TestCertificates
{
    QString caPem, serverPem, serverKey, strangerPem, strangerKey;
    bool ok = false;
};
TestCertificates makeCertificates(const QString& dir);
/** One set made on first use and kept for the whole test program (openssl is slow). */
const TestCertificates& sharedCertificates();

QString servicesScript(const char* name);
/** http_server.py serving `root`: HTTPS with `certPem` and `keyPem` when given, else plain
 *  HTTP. Check ready() before use. */
std::unique_ptr<ScriptServer> startWebServer(const QString& root, const QString& certPem = QString(),
                                             const QString& keyPem = QString());
/** The deployment's update transport for what follows: the test CA trusted (`caPem`, or none
 *  when empty), plain HTTP allowed or not. */
void setUpdateTransport(const QString& caPem, bool plainHttp);
/** Runs `program` with `args`; its exit code, stdout in `out`. */
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 30000);
/** The mail in `emlPath` read back by Python's email package; attachments go into `dir`. */
QJsonObject readMail(const QString& emlPath, const QString& dir);
