#pragma once

// Base of every window frame: a frameless dialog around one content widget. It holds the
// frame-type bits and the close-permission callback and decides what Escape and a close
// request do; the title-bar operations do nothing here, so any frame accepts them.

#include <QDialog>
#include <QMetaType>
#include <QPointer>

class CAbstractFrame : public QDialog {
    Q_OBJECT
public:
    enum FrameType : int {
        MinimizeHint = 0x1,
        MaximizeHint = 0x2,
        CloseHint = 0x4,
        SettingHint = 0x10,
        HelpHint = 0x20,
        FeedbackHint = 0x80,
        IntelHint = 0x100,
        AmdHint = 0x200,
        NvidiaHint = 0x400,
        ResizableHint = 0x1000,
        TitleBarHint = 0x2000,   // no visible title bar
        MainFrameHint = 0x10000000,
    };
    Q_DECLARE_FLAGS(FrameTypes, FrameType)
    Q_FLAG(FrameTypes)

    /** True lets the close go ahead; `userData` is what setCloseCallback was given. */
    using CloseCallback = bool (*)(void* userData);

    CAbstractFrame(QWidget* content, QWidget* parent, FrameTypes types);

    void setCloseCallback(CloseCallback callback, void* userData);
    FrameTypes frameTypes() const { return m_frameTypes; }
    QWidget* content() const { return m_content.data(); }

    /** The window to activate from outside (the frame itself). */
    virtual QWidget* topWidget();
    virtual void setTitleAnimation(bool on);
    virtual void setGpuBadgesEnabled(bool on);
    virtual void setFrameTypes(FrameTypes types);
    virtual void setIntelBadgeOnly(bool on);
    virtual void setAmdBadgeOnly(bool on);
    virtual void setNvidiaBadgeOnly(bool on);
    /** Takes the content's window title after a language change. */
    virtual void retranslate();
    virtual void updateTitleImages();
    virtual void updateSizes();
    virtual void insertWidgetAfterTitle(QWidget* widget, int spacing);
    virtual void addTitleWidget(QWidget* widget, int spacing);
    virtual void insertWidgetBeforeMinimize(QWidget* widget, int spacing);
    virtual void setEventSource(QObject* source);
    virtual void reservedHook(void* data, int value);

signals:
    /** A drive was removed: its letter on Windows, where it was mounted elsewhere. */
    void DiscOut(QString drive);
    void Option(CAbstractFrame::FrameTypes type);
    void DisplayChanged(int width, int height);

public slots:
    virtual void CloseSlot();

protected:
    /** Builds the concrete frame; called once from its constructor. */
    virtual void initFrame() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QWidget* m_parent;
    QPointer<QWidget> m_content;   // may be deleted by its owner while the frame lives
    QPointer<QObject> m_eventSource;
    FrameTypes m_frameTypes;
    CloseCallback m_closeCallback = nullptr;
    void* m_callbackData = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CAbstractFrame::FrameTypes)
Q_DECLARE_METATYPE(CAbstractFrame::FrameTypes)
