#include "AppScreens.h"

#include "Chat/ChatScreenFactories.h"
#include "Chat/Composer.h"
#include "Chat/PastedDataStore.h"
#include "Chat/WelcomeScreen.h"
#include "Onboarding/OnboardingView.h"

RootViewScreens appScreens(ComposerChoosers choosers, std::shared_ptr<PastedDataStore> pastedData)
{
    RootViewScreens screens = RootViewScreens::placeholders();
    screens.chat = [choosers, pastedData](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        auto* chat = new ChatView(store, context, chatScreenDependencies(context), parent);
        chat->setComposer(new Composer(store, context, choosers, pastedData));
        return chat;
    };
    screens.welcome = [choosers](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new WelcomeScreen(store, context, choosers, parent);
    };
    screens.onboarding = [](AppStore& store, UiContext& context, QWidget* parent) -> QWidget* {
        return new OnboardingView(store, context, OnboardingView::Environment::live(), parent);
    };
    return screens;
}
