/*
 * Gives Action its copy, move, destroy and equality through one table of type-erased operations
 * per case, indexed by the action's case index. operationsOf builds each entry from placement new,
 * an explicit destructor call and the case's own equality. The table is generated from the same
 * case macro as ActionCases, so entry i always serves case i.
 */
#include "AppFeatureAction.h"

namespace AppFeature {

namespace {

// What an action does with the case it holds, one entry per case.
struct CaseOperations {
    void (*copy)(void* to, const void* from);
    void (*move)(void* to, void* from);
    void (*destroy)(void* storage);
    bool (*equal)(const void* a, const void* b);
};

template <class Case>
constexpr CaseOperations operationsOf()
{
    // Moving must not throw: a move assignment destroys the old case before it moves the new in.
    static_assert(std::is_nothrow_move_constructible_v<Case>);
    return CaseOperations{
        [](void* to, const void* from) { ::new (to) Case(*std::launder(static_cast<const Case*>(from))); },
        [](void* to, void* from) { ::new (to) Case(std::move(*std::launder(static_cast<Case*>(from)))); },
        [](void* storage) { std::launder(static_cast<Case*>(storage))->~Case(); },
        [](const void* a, const void* b) {
            return *std::launder(static_cast<const Case*>(a)) == *std::launder(static_cast<const Case*>(b));
        },
    };
}

#define APP_FEATURE_ACTION_OPERATIONS(Case) operationsOf<actions::Case>(),
// Built in the case macro's order, the same as ActionCases, which is what makes
// caseOperations[m_index] the operations of the held case.
constexpr CaseOperations caseOperations[] = {APP_FEATURE_ACTION_CASES(APP_FEATURE_ACTION_OPERATIONS)};
#undef APP_FEATURE_ACTION_OPERATIONS
// Fails the build when the table and the case list differ in length.
static_assert(std::size(caseOperations) == actionCaseCount);

} // namespace

Action::Action(const Action& other) : m_index(other.m_index)
{
    caseOperations[m_index].copy(m_storage, other.m_storage);
}

Action::Action(Action&& other) noexcept : m_index(other.m_index)
{
    caseOperations[m_index].move(m_storage, other.m_storage);
}

Action& Action::operator=(const Action& other)
{
    if (this != &other) {
        // Copying into a temporary first means a throwing copy leaves this action untouched; the
        // move that follows cannot throw.
        Action copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Action& Action::operator=(Action&& other) noexcept
{
    if (this != &other) {
        // The old case is destroyed with the old index's entry before the index changes to the new
        // case.
        caseOperations[m_index].destroy(m_storage);
        m_index = other.m_index;
        caseOperations[m_index].move(m_storage, other.m_storage);
    }
    return *this;
}

Action::~Action()
{
    caseOperations[m_index].destroy(m_storage);
}

bool operator==(const Action& a, const Action& b)
{
    // Actions holding different cases are unequal without calling any case's equality; the same
    // case compares with its defaulted ==.
    return a.m_index == b.m_index && caseOperations[a.m_index].equal(a.m_storage, b.m_storage);
}

QString describe(const Action& action)
{
    return describeValue(action);
}

} // namespace AppFeature

template <>
QString describeValue(const AppFeature::Action& action)
{
    // Each case's describeCase result is returned as the first case's result type, since visit
    // uses one result type for all cases.
    return action.visit([](const auto& payload) { return describing::describeCase(payload); });
}
