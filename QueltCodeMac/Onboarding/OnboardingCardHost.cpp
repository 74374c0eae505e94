/*
 * Swaps the shown onboarding card for a new one, either at once or with a transition. During the
 * transition, a snapshot of the old card in a label slides left and fades out while the new card
 * slides in from the right and fades in. Only one transition runs at a time: setCard first calls
 * finishTransition, which stops the group, deletes the snapshot and removes the new card's opacity
 * effect.
 */
#include "OnboardingCardHost.h"

#include "OnboardingCard.h"
#include "OnboardingMotion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

OnboardingCardHost::OnboardingCardHost(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("onboarding-card-host"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

OnboardingCardHost::~OnboardingCardHost()
{
    if (m_transition)
        m_transition->stop();
}

void OnboardingCardHost::setCard(OnboardingCard* card, bool animated)
{
    // Clears any running transition first, so a second setCard never leaves an earlier snapshot or
    // effect behind.
    finishTransition();
    OnboardingCard* old = m_card;
    // Animates only when there is an old card to leave and the host is visible with some width to
    // travel.
    const bool canAnimate = animated && old && isVisible() && width() > 0;
    QPixmap picture;
    QRect oldGeometry;
    if (canAnimate) {
        // Without the window background, so the rounded corners stay clear.
        const qreal ratio = devicePixelRatioF();
        picture = QPixmap(old->size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves transparent corners in the snapshot.
        old->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        oldGeometry = old->geometry();
    }
    if (old) {
        // A control on the old card may be the one whose click brought this change.
        m_layout->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_card = card;
    card->setParent(this);
    m_layout->addWidget(card);
    card->show();
    if (!canAnimate)
        return;

    // Makes the layout place the new card now, so home is its final position and not a stale one.
    m_layout->activate();
    const int distance = width();

    auto* leaving = new QLabel(this);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(picture);
    leaving->setGeometry(oldGeometry);
    auto* leavingFade = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(leavingFade);
    leaving->show();
    leaving->raise();
    m_leaving = leaving;

    auto* arrivingFade = new QGraphicsOpacityEffect(card);
    arrivingFade->setOpacity(0);
    card->setGraphicsEffect(arrivingFade);
    const QPoint home = card->pos();
    card->move(home + QPoint(distance, 0));

    auto* group = new QParallelAnimationGroup(this);
    auto* motion = new QVariantAnimation(group);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setDuration(OnboardingMotion::duration);
    motion->setEasingCurve(OnboardingMotion::stepCurve());
    // The layout may place the card again meanwhile (a resize); every frame puts it where the
    // transition has it.
    connect(motion, &QVariantAnimation::valueChanged, this,
            [card, home, leaving, leavingFade, arrivingFade, distance, oldGeometry](const QVariant& value) {
                const qreal t = value.toReal();
                // With width 400 and t 0.25, the card is offset by 300 and the snapshot by -100;
                // at t 1 both reach their end places.
                card->move(home + QPoint(int((1 - t) * distance), 0));
                arrivingFade->setOpacity(t);
                leaving->move(oldGeometry.topLeft() - QPoint(int(t * distance), 0));
                leavingFade->setOpacity(1 - t);
            });
    group->addAnimation(motion);
    connect(group, &QAbstractAnimation::finished, this, &OnboardingCardHost::finishTransition);
    m_transition = group;
    // DeleteWhenStopped frees the group once it stops, which is why finishTransition clears
    // m_transition before stopping it.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingCardHost::finishTransition()
{
    if (m_transition) {
        QParallelAnimationGroup* group = m_transition;
        m_transition = nullptr;
        // Disconnecting first keeps stop() from calling finishTransition again through the
        // finished connection.
        group->disconnect(this);
        group->stop();
    }
    // m_leaving is a QPointer, so this is a no-op when no snapshot exists or it is already gone.
    delete m_leaving.data();
    if (m_card) {
        m_card->setGraphicsEffect(nullptr);
        // Invalidating lets the layout move the card back to home after the manual moves made
        // during the transition.
        m_layout->invalidate();
    }
}
