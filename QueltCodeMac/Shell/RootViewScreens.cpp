#include "RootViewScreens.h"

#include "Theme/UiContext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands where a screen goes until it is built: its name, in the theme's secondary text colour.
QWidget* placeholder(const QString& objectName, const QString& title, UiContext& context, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(objectName);
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(title, widget);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // The lambda keeps the context by reference, so the context must outlive the label. The
    // connection below ends when the label is destroyed, because the label is its receiver.
    const auto restyle = [label, &context] {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(context.theme().textSecondary.qColor().name()));
    };
    restyle();
    QObject::connect(&context, &UiContext::themeChanged, label, restyle);
    return widget;
}

// Captures the two pointers, not copies of their text, so only string literals or other lasting
// strings may be passed. Each call of the returned factory makes a fresh widget.
RootViewScreens::Factory named(const char* objectName, const char* title)
{
    return [objectName, title](AppStore&, UiContext& context, QWidget* parent) {
        return placeholder(QLatin1String(objectName), QLatin1String(title), context, parent);
    };
}

} // namespace

RootViewScreens RootViewScreens::placeholders()
{
    return RootViewScreens{
        .signIn = named("sign-in-placeholder", "Sign in"),
        .onboarding = named("onboarding-placeholder", "Onboarding"),
        .sidebar = named("sidebar-placeholder", "Chats"),
        .chat = named("chat-placeholder", "Chat"),
        .welcome = named("welcome-placeholder", "Welcome"),
        .settings = [](AppStore&, UiContext& context, std::function<void()>, QWidget* parent) {
            return placeholder(QStringLiteral("settings-placeholder"), QStringLiteral("Settings"), context, parent);
        },
    };
}
