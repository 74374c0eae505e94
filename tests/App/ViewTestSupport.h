#pragma once

#include "Shell/AppStore.h"

#include <functional>
#include <vector>

// A store for view tests: it records every action the view sends and applies only what the test
// says (`respond`), so a test sets the state it wants and checks the actions a click or a key sent.
struct RecordingStore {
    using Respond = std::function<void(AppFeature::State&, const AppFeature::Action&)>;

    explicit RecordingStore(AppFeature::State initial = {})
        : store(std::move(initial), [this](AppFeature::State& state, const AppFeature::Action& action) {
              if (setNext) {
                  // setState's carrier, not an action of the view: neither recorded nor answered.
                  auto apply = std::move(setNext);
                  setNext = {};
                  apply(state);
                  return Effect<AppFeature::Action>::none();
              }
              sent.push_back(action);
              if (respond)
                  respond(state, action);
              return Effect<AppFeature::Action>::none();
          })
    {
    }

    // Changes the state as if the reducer had: observers are told as after any action.
    void setState(std::function<void(AppFeature::State&)> change)
    {
        setNext = std::move(change);
        store.send(AppFeature::actions::AppDidResignActive{});
    }

    template <class A>
    std::vector<A> sentOf() const
    {
        std::vector<A> out;
        for (const auto& action : sent)
            if (const auto* typed = AppFeature::get_if<A>(&action))
                out.push_back(*typed);
        return out;
    }

    std::vector<AppFeature::Action> sent;
    Respond respond;
    std::function<void(AppFeature::State&)> setNext;
    AppStore store;
};
