#pragma once
// Process-wide objects of the GUI program and small services around them.
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

class MyConfig;
class VivantoData;

extern VivantoData* g_appData;        // the edition description; createApplicationData
extern MyConfig* g_config;            // the user settings; made by start-up
extern const QStringList g_styleNames;   // "Style1", "Style2"
extern double g_scaleFactor;          // interface scale, 1.0 until the skin sets it
extern double g_pointScale;           // font point scale

/** Resource path of the built-in edition description. */
extern const char* const kEditionResource;

bool createApplicationData();
void destroyApplicationData();

QString systemName();
QString brandName();
QString editionCode();
QStringList supportedLanguages();
QString systemLanguage();
/** The system language limited to `supported`: an unsupported code becomes the first. */
QString limitLanguage(const QString& code, const QStringList& supported);
QString editionVersion();
int skinIndex();

/** Opens a web address in the desktop's browser; false when no program took it. */
bool openWebLink(const QString& link);
/** The system proxy as a QNetworkProxy (HttpProxy only when enabled); logs the
 *  enable flag to the run log, never host credentials. */
QNetworkProxy systemProxy();
/** Dotted comparison: -1, 0 or 1 (a part that is no number counts 0). */
int compareVersions(const QString& a, const QString& b);
/** Turns the event loop for `ms` milliseconds; the elapsed time. */
qint64 waitMs(qint64 ms);
