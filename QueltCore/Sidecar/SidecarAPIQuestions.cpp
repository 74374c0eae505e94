/*
 * Turns the engine's JSON lists of pending questions and permission requests into model values by
 * checking each element field by field, without a schema decoder. An element whose identifying
 * fields are missing is dropped, rather than failing the whole list. objectsOf does the array
 * checks for the question list, its questions and their options, and textOrEmpty fills the
 * optional texts. Permissions are built by OCPermissionRequest::fromEngineJson once their ids are
 * known to be text.
 */
#include "SidecarAPI.h"

#include <QJsonArray>
#include <QJsonObject>

namespace SidecarAPI {

namespace {

// The objects of an array, or nothing when the value is not an array made only of objects.
std::optional<std::vector<QJsonObject>> objectsOf(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    std::vector<QJsonObject> objects;
    objects.reserve(std::size_t(array.size()));
    for (const QJsonValue& element : array) {
        // All or nothing: [{...}, 3] gives nullopt. One stray element therefore empties a question
        // list, a request's questions or a question's options.
        if (!element.isObject())
            return std::nullopt;
        objects.push_back(element.toObject());
    }
    return objects;
}

QString textOrEmpty(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

OCQuestion questionFrom(const QJsonObject& object)
{
    OCQuestion question;
    question.question = textOrEmpty(object, QLatin1StringView("question"));
    question.header = textOrEmpty(object, QLatin1StringView("header"));
    // Options that are not an array of objects give a question with no options, rather than
    // dropping the question.
    for (const QJsonObject& option : objectsOf(object.value(QLatin1StringView("options"))).value_or(std::vector<QJsonObject>{}))
        question.options.push_back(OCQuestionOption{textOrEmpty(option, QLatin1StringView("label")),
                                                    textOrEmpty(option, QLatin1StringView("description"))});
    const QJsonValue multiple = object.value(QLatin1StringView("multiple"));
    // Only a JSON true counts; the string "true" or the number 1 gives false.
    question.multiple = multiple.isBool() && multiple.toBool();
    const QJsonValue custom = object.value(QLatin1StringView("custom"));
    // Set only for a JSON boolean; anything else leaves custom at its default.
    if (custom.isBool())
        question.custom = custom.toBool();
    return question;
}

} // namespace

std::vector<OCQuestionRequest> parseQuestionList(const QJsonValue& list)
{
    const auto elements = objectsOf(list);
    if (!elements)
        return {};
    std::vector<OCQuestionRequest> requests;
    for (const QJsonObject& element : *elements) {
        const QJsonValue id = element.value(QLatin1StringView("id"));
        const QJsonValue sessionID = element.value(QLatin1StringView("sessionID"));
        const auto questions = objectsOf(element.value(QLatin1StringView("questions")));
        if (!id.isString() || !sessionID.isString() || !questions)
            continue;
        OCQuestionRequest request{id.toString(), sessionID.toString(), {}};
        for (const QJsonObject& question : *questions)
            request.questions.push_back(questionFrom(question));
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<OCPermissionRequest> parsePermissionList(const QJsonValue& list)
{
    std::vector<OCPermissionRequest> requests;
    if (!list.isArray())
        return requests;
    for (const QJsonValue& element : list.toArray()) {
        // A non-object element becomes an empty object here, so the id check below skips just that
        // element instead of the whole list.
        const QJsonObject object = element.toObject();
        if (!object.value(QLatin1StringView("id")).isString() || !object.value(QLatin1StringView("sessionID")).isString())
            continue;
        requests.push_back(OCPermissionRequest::fromEngineJson(object));
    }
    return requests;
}

} // namespace SidecarAPI
