#pragma once
// Settings of the installation that users never see and the program never writes:
// the bug-report mail relay and mailbox, and the maker's update server (HTTPS unless
// the deployment asks for plain HTTP).
// Each comes from an environment variable, else from "deployment.ini" beside the
// program, else from a neutral default. None of them is stored in "config.xml",
// written to a log or packed into a report.
#include <QString>
#include <QStringList>

struct MailRelaySettings
{
    QString host;          // LUMARIS_SMTP_HOST  / [Mail] Host
    int port = 465;        // LUMARIS_SMTP_PORT  / [Mail] Port
    bool ssl = true;       // LUMARIS_SMTP_SSL   / [Mail] Ssl ("0" for plain TCP)
    QString user;          // LUMARIS_SMTP_USER  / [Mail] User (mailbox and sender)
    QString password;      // LUMARIS_SMTP_PASSWORD / [Mail] Password
};

namespace deployment {

/** File name of the deployment file in the program folder. */
inline const char* fileName() { return "deployment.ini"; }

/** The value of `envName` when set, else `iniKey` ("Group/Key") of the
 *  deployment file in `programDir`, else `defaultValue`. */
QString value(const char* envName, const QString& iniKey, const QString& defaultValue,
              const QString& programDir = QString());

MailRelaySettings mailRelay(const QString& programDir = QString());
/** Host (optionally ":port") of the maker's update server (LUMARIS_UPDATE_HOST / [Update] Host). */
QString updateHost(const QString& programDir = QString());
/** True only when LUMARIS_UPDATE_PLAIN_HTTP / [Update] PlainHttp is "1": the update query,
 *  the descriptor and the downloads may then use http://; otherwise they are HTTPS only. */
bool updatePlainHttp(const QString& programDir = QString());
/** Authorities trusted beside the system's for the update road (PEM):
 *  LUMARIS_UPDATE_CAFILE / [Update] CaFile; empty for the system's only. */
QString updateCaFile(const QString& programDir = QString());
/** "https://" (or "http://" with PlainHttp) followed by the update host. */
QString updateBaseUrl(const QString& programDir = QString());
/** Default address of the update descriptor: updateBaseUrl + "/update/update_Lumaris.xml". */
QString defaultUpdateUrl(const QString& programDir = QString());

/** The PEM file with the Ed25519 public key the update descriptor is signed with
 *  (LUMARIS_UPDATE_KEY / [Update] PublicKey, default "update_key.pem"); a relative
 *  name lies in the program folder. */
QString updatePublicKeyFile(const QString& programDir = QString());
/** Hosts ("name" or "name:port") patch files may come from: the update host and those
 *  of LUMARIS_PATCH_HOSTS / [Update] PatchHosts, separated by commas. */
QStringList patchHosts(const QString& programDir = QString());
/** The outside patch launcher: LUMARIS_PATCH_LAUNCHER / [Update] Launcher, else "Launch.exe"
 *  in the program folder; a relative name lies in the program folder. */
QString patchLauncher(const QString& programDir = QString());
/** The names of the environment variables that are set and would override a trust anchor
 *  of the update road (its host, key, patch hosts, CA file, plain HTTP, launcher). A launcher
 *  that runs as the administrator must get none of them from the user's session. */
QStringList updateEnvironmentOverrides();

}  // namespace deployment
