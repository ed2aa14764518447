#pragma once
// The user settings: one member, getter and setter per key of "config.xml".
// Setters write their key at once only when `save` is set; every key but
// IsFirstRun and UpdateUrl is written again at exit (destructor).
#include "config/Config.h"

#include <QMutex>
#include <QString>

class MyConfig : public Config
{
    Q_OBJECT
public:
    /** What loading does with the first-run mark: a start of the program consumes it
     *  (writes IsFirstRun "0"); the install and uninstall counting runs keep it, so the
     *  first real start still counts as the first. */
    enum class FirstRunMark { Consume, Keep };

    explicit MyConfig(QObject* parent = nullptr, FirstRunMark mark = FirstRunMark::Consume);
    ~MyConfig() override;

    QString readValue(const QString& key, const QString& defaultValue) const;
    void writeValue(const QString& key, const QString& value, bool save);

    /** The program folder as copied at load (same text as Config::programDir). */
    QString programDir() const;
    /** The file that was kept aside at load because it was damaged, or empty. Its keys that
     *  still read well were taken over; the user is to be told once. */
    QString damagedFileKeptAs() const;
    /** True when the settings file was there at load but could not be read (its
     *  permissions): the defaults hold and the file is left as it is. */
    bool settingsUnreadable() const { return unreadable_; }

    bool isFirstRun() const;

    QString language() const;
    void setLanguage(const QString& value, bool save = false);
    QString skipVersion() const;
    void setSkipVersion(const QString& value, bool save = false);
    QString addPath() const;
    void setAddPath(const QString& value, bool save = false);
    QString customName() const;
    void setCustomName(const QString& value, bool save = false);
    QString customEmail() const;
    void setCustomEmail(const QString& value, bool save = false);
    QString outputPath() const;
    void setOutputPath(const QString& value, bool save = false);
    QString format() const;
    void setFormat(const QString& value, bool save = false);
    int quality() const;
    void setQuality(int value, bool save = false);
    QString compression() const;
    void setCompression(const QString& value, bool save = false);
    QString depth() const;
    void setDepth(const QString& value, bool save = false);
    QString namingType() const;
    void setNamingType(const QString& value, bool save = false);
    QString detailedType() const;
    void setDetailedType(const QString& value, bool save = false);
    QString customText() const;
    void setCustomText(const QString& value, bool save = false);
    int counter() const;
    void setCounter(int value, bool save = false);
    QString dateType() const;
    void setDateType(const QString& value, bool save = false);
    QString resizeType() const;
    void setResizeType(const QString& value, bool save = false);
    int dimensionsWidth() const;
    void setDimensionsWidth(int value, bool save = false);
    int dimensionsHeight() const;
    void setDimensionsHeight(int value, bool save = false);
    bool autoCorrection() const;
    void setAutoCorrection(bool value, bool save = false);
    bool faceEnhance() const;
    void setFaceEnhance(bool value, bool save = false);
    bool eyesEnlarge() const;
    void setEyesEnlarge(bool value, bool save = false);
    bool applyToAll() const;
    void setApplyToAll(bool value, bool save = false);
    bool showTips() const;
    void setShowTips(bool value, bool save = false);
    bool openAdvance() const;
    void setOpenAdvance(bool value, bool save = false);
    QString updateUrl() const;

    /** The default export folder: the first pictures location + "/Lumaris". */
    static QString defaultOutputFolder();
    /** Settings text to value: base-10 integer, 0 when it is none or too large. */
    static int toInt(const QString& text);
    static bool toBool(const QString& text) { return toInt(text) != 0; }

private:
    void load(FirstRunMark mark);
    /** Fills the fresh settings file with the keys that still read well in the damaged one;
     *  a lost first-run mark is written as "0" (an earlier run wrote the file). */
    void restoreFrom(const QString& damagedFile);
    void saveAll();
    void setText(QString& member, const char* key, const QString& value, bool save);
    void setInt(int& member, const char* key, int value, bool save);
    void setBool(bool& member, const char* key, bool value, bool save);

    mutable QMutex lock;   // workers read settings while the GUI thread may set them
    QString damagedKeptAs;
    bool unreadable_ = false;

    QString language_;
    QString programDir_;
    QString skipVersion_, outputPath_, format_, compression_, depth_, namingType_, detailedType_,
        customText_, dateType_, resizeType_, updateUrl_, addPath_;
    bool firstRun_ = false, autoCorrection_ = true, faceEnhance_ = true, eyesEnlarge_ = true,
         applyToAll_ = false, showTips_ = true, openAdvance_ = true;
    int quality_ = 100, counter_ = 0, dimensionsWidth_ = 900, dimensionsHeight_ = 600;
    QString customName_, customEmail_;
};
