// Splash dialog: logo and timed percentage.
#include "views/dialogs/SplashScreenView.h"

#include "config/AppServices.h"
#include "gui/skin/SkinManager.h"

#include <QPixmap>
#include <QTimer>

namespace {
// At one step per tick, 1% appears after about 65 ms and 100% after about 6.5 s; tick 101 stops
// the timer.
constexpr int kTickMs = 65;
}  // namespace

MySplashScreenView::MySplashScreenView(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    ScheduleLabel->setAlignment(Qt::AlignCenter);
    ScheduleLabel->setText(QStringLiteral("0%..."));
    m_progressTimer = new QTimer(this);
    // Ticks are delivered by the event loop, so none can arrive before the connect at the end of
    // this constructor.
    m_progressTimer->start(kTickMs);
    m_progressCount = 0;

    const double scale = g_scaleFactor;
    setFixedSize(int(604 * scale), int(308 * scale));
    setProperty(STYLE_KEY, QStringLiteral("SPLASH_SCREEN"));
    ScheduleLabel->setProperty(STYLE_KEY, QStringLiteral("SCHEDULE"));

    // A logo that cannot be loaded leaves the label empty rather than showing the form's text.
    const QPixmap logo(QStringLiteral(":/Norvale/Resources/img/Lumaris.png"));
    NameLabel->setScaledContents(false);
    NameLabel->setPixmap(logo.isNull() ? QPixmap()
                                       : logo.scaled(int(192 * scale), int(36 * scale), Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));

    connect(m_progressTimer, &QTimer::timeout, this, &MySplashScreenView::SltTimeout);
}

MySplashScreenView::~MySplashScreenView() = default;

bool MySplashScreenView::isCounting() const
{
    return m_progressTimer->isActive();
}

// Changes the label alone, not m_progressCount: while the timer runs, the next tick writes its own
// count over a value set from outside.
void MySplashScreenView::setProgress(const int& percent)
{
    // 100 is still drawn. The tick that counts to 101 stops the timer and returns early, so
    // "100%..." stays on the label.
    if (percent > 100) {
        m_progressTimer->stop();
        return;
    }
    ScheduleLabel->setText(QStringLiteral("%1%...").arg(percent));
}

void MySplashScreenView::Close()
{
    close();
}

void MySplashScreenView::SltTimeout()
{
    ++m_progressCount;
    setProgress(m_progressCount);
}
