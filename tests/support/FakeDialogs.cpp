/*
 * Each call is added to Calls with its kind and text before it answers, so a test sees what was
 * asked and in what order. Answers come off the front of that kind's queue, one per call. An empty
 * queue answers as Cancel would: false or no value. The one exception is the font dialog when
 * FontOkUnchanged is set.
 */
#include "support/FakeDialogs.h"

namespace {

// Takes the front answer, so answers are used in the order they were pushed; gives nullopt once
// none are left.
template <typename T>
std::optional<T> Next(std::deque<T>& answers)
{
    if (answers.empty()) return std::nullopt;
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

QStringList TFakeDialogs::Texts(TKind kind) const
{
    QStringList texts;
    for (const TCall& call : Calls)
        if (call.Kind == kind) texts << call.Text;
    return texts;
}

void TFakeDialogs::ShowError(QWidget*, const QString& message)
{
    Calls.push_back({TKind::Error, message});
}

void TFakeDialogs::ShowMessage(QWidget*, const QString& message)
{
    Calls.push_back({TKind::Message, message});
}

bool TFakeDialogs::Confirm(QWidget*, const QString& message)
{
    Calls.push_back({TKind::Confirm, message});
    return Next(ConfirmAnswers).value_or(false);
}

std::optional<QFont> TFakeDialogs::ChooseFont(QWidget*, const QFont& initial)
{
    Calls.push_back({TKind::Font, {}});
    // Queued fonts are used first; FontOkUnchanged gives back the initial font only after they run
    // out.
    if (FontAnswers.empty() && FontOkUnchanged)
        return initial;
    return Next(FontAnswers);
}

std::optional<QColor> TFakeDialogs::ChooseColor(QWidget*, const QColor&)
{
    Calls.push_back({TKind::Color, {}});
    return Next(ColorAnswers);
}

std::optional<QString> TFakeDialogs::ChooseFolder(QWidget*, const QString& caption)
{
    Calls.push_back({TKind::Folder, caption});
    return Next(FolderAnswers);
}

std::optional<QString> TFakeDialogs::ChooseFile(QWidget*, const TFileChoice& choice)
{
    Calls.push_back({TKind::File, choice.Title});
    FileChoices.push_back(choice);
    return Next(FileAnswers);
}

bool TFakeDialogs::ChooseDevice(QWidget*, TOutputDevice& device)
{
    Calls.push_back({TKind::Device, device.GetText()});
    if (DeviceAnswers.empty()) return false;
    // Unlike Next, an entry here may itself be empty: that entry is used up and answers Cancel.
    const std::optional<TOutputDevice> answer = DeviceAnswers.front();
    DeviceAnswers.pop_front();
    if (!answer) return false;
    device = *answer;
    return true;
}
