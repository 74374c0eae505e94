#include "FilesBreadcrumb.h"

#include "FilesListing.h"
#include "FilesTexts.h"

#include "Chat/ComposerStyle.h"
#include "Chat/WelcomeSpinner.h"
#include "Icons/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

QToolButton* crumbButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ComposerStyle::callout());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

void colour(QToolButton* button, const QColor& value)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 1px 2px; }")
                              .arg(value.name(QColor::HexArgb)));
}

} // namespace

FilesBreadcrumb::FilesBreadcrumb(QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_root(crumbButton(this)), m_spinner(new WelcomeSpinner(12, this))
{
    setObjectName(QStringLiteral("files-breadcrumb"));
    m_root->setObjectName(QStringLiteral("files-crumb-root"));
    m_spinner->setObjectName(QStringLiteral("files-loading-indicator"));
    m_spinner->hide();
    m_row->setContentsMargins(16, 10, 16, 10);
    m_row->setSpacing(4);
    m_row->addWidget(m_root);
    m_row->addStretch(1);
    m_row->addWidget(m_spinner);
    connect(m_root, &QToolButton::clicked, this, [this] { Q_EMIT navigate(QStringLiteral(".")); });
}

void FilesBreadcrumb::present(const QString& currentPath, bool loading, AppLanguage language, const AppTheme& theme)
{
    const bool atRoot = currentPath == QLatin1StringView(".");
    m_root->setText(FilesTexts::root(language));
    const QColor rootColour = atRoot ? theme.textSecondary.qColor() : theme.accent.qColor();
    IconRegistry::apply(m_root, QStringLiteral("house"), rootColour, QFontMetrics(ComposerStyle::callout()).height() - 2);
    colour(m_root, rootColour);

    if (currentPath != m_shownPath) {
        for (QWidget* widget : std::as_const(m_trail)) {
            m_row->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        m_trail.clear();
        m_crumbs.clear();
        int index = 1;
        for (const FilesListing::Crumb& crumb : FilesListing::pathSegments(currentPath)) {
            auto* chevron = new QLabel(this);
            chevron->setObjectName(QStringLiteral("files-crumb-chevron"));
            auto* button = crumbButton(this);
            button->setObjectName(QStringLiteral("files-crumb-") + crumb.path);
            button->setText(crumb.name);
            button->setProperty("crumbPath", crumb.path);
            connect(button, &QToolButton::clicked, this, [this, path = crumb.path] { Q_EMIT navigate(path); });
            m_row->insertWidget(index++, chevron);
            m_row->insertWidget(index++, button);
            m_trail << chevron << button;
            m_crumbs << button;
        }
        m_shownPath = currentPath;
    }
    const QList<FilesListing::Crumb> segments = FilesListing::pathSegments(currentPath);
    for (int index = 0; index < m_crumbs.size(); ++index) {
        const bool current = FilesListing::isCurrentCrumb(segments[index], currentPath);
        colour(m_crumbs[index], current ? theme.text.qColor() : theme.accent.qColor());
        m_crumbs[index]->setProperty("current", current);
    }
    for (QWidget* widget : std::as_const(m_trail)) {
        if (auto* chevron = qobject_cast<QLabel*>(widget))
            IconRegistry::apply(chevron, QStringLiteral("chevron.right"), ComposerStyle::tertiary(theme),
                                QFontMetrics(ComposerStyle::systemFont(10)).height());
    }
    m_spinner->setColor(ComposerStyle::secondary(theme));
    m_spinner->setVisible(loading);
}

bool FilesBreadcrumb::isLoadingShown() const
{
    return m_spinner->isVisibleTo(this);
}
