#pragma once
// What one bug report sends and where it goes; both records are copied into the thread.
#include <QString>

struct BugReportParam
{
    void* receiver = nullptr;    // the service object that asked; not used by the thread
    void* requester = nullptr;   // the asking view, handed back with every signal
    QString archivePath;         // packed logs; attached when the file exists
    QString userName;
    QString userEmail;
    QString description;
    QString productName;
    QString programPath;
    QString supportEmail;        // the recipient
};

struct SmtpSettings
{
    QString host;
    int port = 465;
    bool ssl = true;             // true: TLS from the first byte; false: plain TCP upgraded by STARTTLS
    QString user;                // the mailbox: login and sender address
    QString password;
    QString caFile;              // extra trusted authorities (PEM); empty: the system's only
    int replyTimeoutMs = 3000;
    int connectTimeoutMs = 5000;
    int finalReplyTimeoutMs = 30000;
};

/** The mail settings of this installation (config/Deployment): relay, mailbox and the
 *  optional CA file (LUMARIS_SMTP_CAFILE / [Mail] CaFile). Never logged or stored. */
SmtpSettings deploymentSmtpSettings(const QString& programDir = QString());
