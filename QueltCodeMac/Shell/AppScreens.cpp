/*
 * Builds the window's screen factories. It starts from the placeholder set and replaces each slot
 * with a lambda that constructs the real view for a store, context and parent. The choosers are
 * copied into the chat and welcome factories. The pasted-data pointer is captured by the chat
 * factory, so each chat's composer gets the same store.
 */
#include "AppScreens.h"

#include "Chat/ChatScreenFactories.h"
#include "Chat/Composer.h"
#include "Chat/PastedDataStore.h"
#include "Chat/WelcomeScreen.h"
#include "Onboarding/OnboardingView.h"
#include "Settings/SettingsSheet.h"
#include "Sidebar/AppSidebar.h"
#include "SignIn/AuthGateView.h"

RootViewScreens appScreens(ComposerChoosers choosers, std::shared_ptr<PastedDataStore> pastedData)
{
    RootViewScreens screens = RootViewScreens::placeholders();
    // The empty `{}` gives these views a default environment; onboarding and settings get their
    // live ones.
    screens.signIn = [](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new AuthGateView(store, context, {}, parent);
    };
    screens.onboarding = [](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new OnboardingView(store, context, OnboardingView::Environment::live(), parent);
    };
    screens.sidebar = [](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new AppSidebar(store, context, {}, parent);
    };
    screens.chat = [choosers, pastedData](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        // The composer is built without a parent and handed to the chat through `setComposer`.
        auto* chat = new ChatView(store, context, chatScreenDependencies(context), parent);
        chat->setComposer(new Composer(store, context, choosers, pastedData));
        return chat;
    };
    screens.welcome = [choosers](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new WelcomeScreen(store, context, choosers, parent);
    };
    // The dismiss callback is moved into the sheet, which can close itself with it.
    screens.settings = [](AppStore& store, UiContext& context, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
        return new SettingsSheet(store, context, std::move(dismiss), SettingsEnvironment::live(), parent);
    };
    return screens;
}
