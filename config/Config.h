#pragma once
// The three base folders and one-key access to the settings file.
#include <QObject>
#include <QString>

class Config : public QObject
{
    Q_OBJECT
public:
    /** Finds the program, per-user and all-users folders: the APPDATA and
     *  ALLUSERSPROFILE variables when set, else the standard data locations. */
    explicit Config(QObject* parent = nullptr);
    ~Config() override;

    /** Each ends with a separator. */
    QString programDir() const { return programFolder; }
    QString userDataDir() const { return userFolder; }
    QString commonDataDir() const { return commonFolder; }
    QString filePath() const { return settingsFile; }

    void setFilePath(const QString& path);
    /** The key's text below "Options", or empty text. */
    QString readValue(const QString& key) const;
    /** Writes the key below "Options" (the file is replaced atomically); always true. */
    bool writeValue(const QString& key, const QString& value);

protected:
    QString programFolder;
    QString userFolder;
    QString commonFolder;
    QString settingsFile;
};
