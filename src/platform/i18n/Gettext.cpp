/*
 * Looks up English UI texts in a gettext catalogue chosen at run time, and retranslates widget
 * trees in place. UseLanguage loads the catalogue outside the lock and then swaps it into
 * mutex-guarded shared state. Each lookup copies the shared pointer under that lock, so a lookup
 * on any thread keeps its catalogue alive even while the language changes. TranslateComponent
 * visits a widget and all its descendants. For each text slot it stores the English original and
 * the last text it set, so repeated calls in other languages start from the English and treat
 * texts changed by the program as new English.
 */
#include "platform/i18n/Gettext.h"

#include "platform/core/ExeFolder.h"
#include "platform/i18n/MoCatalogue.h"
#include "platform/i18n/QtCatalogue.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <mutex>

namespace {

// The catalogue's base name under each language's LC_MESSAGES folder.
const QString TextDomain = QStringLiteral("Brondalo");

// Texts are looked up from any thread (messages of failures are built where
// they happen), while the language is switched on the main thread.
struct TTranslationState {
    std::mutex Lock;
    QString LocaleFolder;
    QString Language;
    std::shared_ptr<const TMoCatalogue> Catalogue;
};

TTranslationState& State()
{
    // A function-local static is constructed once, thread-safely, on first use by any thread.
    static TTranslationState state;
    return state;
}

std::shared_ptr<const TMoCatalogue> CurrentCatalogue()
{
    TTranslationState& state = State();
    // The copy taken under the lock gives the caller shared ownership for the rest of its lookup.
    std::lock_guard guard(state.Lock);
    return state.Catalogue;
}

QString Lookup(const QByteArray& utf8, const QString& english)
{
    // An empty text is returned as it is without taking the lock.
    if (utf8.isEmpty()) return english;
    const std::shared_ptr<const TMoCatalogue> catalogue = CurrentCatalogue();
    if (!catalogue) return english;
    const QString translation = catalogue->Find(utf8);
    // A null string marks a missing entry, and the English is used.
    return translation.isNull() ? english : translation;
}

// "de_DE.UTF-8" and "de_DE@euro" name the catalogue "de_DE".
QString StripCodesetAndModifier(const QString& code)
{
    static const QRegularExpression suffix(QStringLiteral("[.@].*$"));
    // For example, "sr_RS@latin" loses everything from the first '.' or '@', giving "sr_RS".
    return QString(code).remove(suffix);
}

bool MeansEnglish(const QString& code)
{
    // An empty code and every English variant, such as "en_GB", take no catalogue.
    return code.isEmpty() || code == u"C" || code == u"POSIX" || code == u"en" || code.startsWith(u"en_");
}

// The code becomes a folder name; anything beyond a plain language tag
// (a "/" or "..") would read a catalogue from elsewhere.
bool IsPlainLanguageTag(const QString& code)
{
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return tag.match(code).hasMatch();
}

QStringList CandidateCodes(const QString& code)
{
    QStringList candidates{code};
    const qsizetype territory = code.indexOf(u'_');
    // For example, "pt_BR" gives "pt_BR" then "pt". A code without '_', or one starting with it,
    // gives only itself.
    if (territory > 0) candidates << code.left(territory);
    return candidates;
}

// Widgets and items keep the English text each translated text slot came
// from, and the text set from it: a slot whose text still is the one set
// is translated from its original again, any other text is new English.
QString Retranslate(QVariant& original, QVariant& translated, const QString& current)
{
    // A slot seen for the first time, or a text changed since it was set, makes the current text
    // the new original. For example, a label set to "Open" shows the German text and keeps both;
    // on the next switch, the shown text equals the remembered translation, so "Open" is
    // translated anew.
    if (!original.isValid() || !translated.isValid() || current != translated.toString())
        original = current;
    const QString text = _(original.toString());
    translated = text;
    return text;
}

template <typename TSetter>
void TranslateProperty(QObject* holder, const char* slot, const QString& current, TSetter set)
{
    if (current.isEmpty()) return;
    // Per-slot property names keep several slots of one object, such as title and tool tip, apart.
    const QByteArray originalName = QByteArrayLiteral("_brondaloOriginal_") + slot;
    const QByteArray translatedName = QByteArrayLiteral("_brondaloTranslated_") + slot;
    QVariant original = holder->property(originalName.constData());
    QVariant translated = holder->property(translatedName.constData());
    const QString text = Retranslate(original, translated, current);
    holder->setProperty(originalName.constData(), original);
    holder->setProperty(translatedName.constData(), translated);
    // The setter runs only on a real change, so unchanged texts cause no update.
    if (text != current) set(text);
}

// Item roles for the remembered texts, far above the user roles that the
// program's own code stores data in.
constexpr int OriginalTextRole = Qt::UserRole + 0x7B00;
constexpr int TranslatedTextRole = Qt::UserRole + 0x7B01;

template <typename TItem>
void TranslateItemText(TItem* item, int column)
{
    if (!item) return;
    // Only the display text is considered, and empty cells store nothing.
    const QString current = item->data(column, Qt::DisplayRole).toString();
    if (current.isEmpty()) return;
    QVariant original = item->data(column, OriginalTextRole);
    QVariant translated = item->data(column, TranslatedTextRole);
    const QString text = Retranslate(original, translated, current);
    item->setData(column, OriginalTextRole, original);
    item->setData(column, TranslatedTextRole, translated);
    if (text != current) item->setData(column, Qt::DisplayRole, text);
}

// List and table items have no columns; this gives them the tree items' face.
template <typename TItem>
struct TSingleColumnItem {
    TItem* Item;
    QVariant data(int, int role) const { return Item->data(role); }
    void setData(int, int role, const QVariant& value) { Item->setData(role, value); }
};

template <typename TItem>
void TranslateSingleItem(TItem* item)
{
    if (!item) return;
    // The wrapper lets one generic function serve list, table and tree items.
    TSingleColumnItem<TItem> face{item};
    TranslateItemText(&face, 0);
}

void TranslateComboItems(QComboBox* combo)
{
    // The items, but never what an editable combo shows in its edit field.
    const QString editText = combo->currentText();
    for (int i = 0; i < combo->count(); ++i) {
        const QString current = combo->itemText(i);
        if (current.isEmpty()) continue;
        QVariant original = combo->itemData(i, OriginalTextRole);
        QVariant translated = combo->itemData(i, TranslatedTextRole);
        const QString text = Retranslate(original, translated, current);
        combo->setItemData(i, original, OriginalTextRole);
        combo->setItemData(i, translated, TranslatedTextRole);
        if (text != current) combo->setItemText(i, text);
    }
    // The edit text is put back only when rewriting the item texts altered what an editable combo
    // shows.
    if (combo->isEditable() && combo->currentText() != editText) combo->setEditText(editText);
}

void TranslateTreeItem(QTreeWidgetItem* item)
{
    for (int column = 0; column < item->columnCount(); ++column) TranslateItemText(item, column);
    // Recurses depth-first so nested items are translated as well.
    for (int i = 0; i < item->childCount(); ++i) TranslateTreeItem(item->child(i));
}

void TranslateTree(QTreeWidget* tree)
{
    // The header item's columns hold the column titles.
    if (QTreeWidgetItem* header = tree->headerItem())
        for (int column = 0; column < header->columnCount(); ++column) TranslateItemText(header, column);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) TranslateTreeItem(tree->topLevelItem(i));
}

void TranslateTableHeaders(QTableWidget* table)
{
    for (int column = 0; column < table->columnCount(); ++column)
        TranslateSingleItem(table->horizontalHeaderItem(column));
    // Missing header items come back null and are skipped by TranslateSingleItem.
    for (int row = 0; row < table->rowCount(); ++row) TranslateSingleItem(table->verticalHeaderItem(row));
}

void TranslateTabs(QTabWidget* tabs)
{
    // Remembered on each page, which keeps its text when tabs move.
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        // The lambda captures the current index; it runs at once, before any tab can move.
        TranslateProperty(page, "tabText", tabs->tabText(i), [tabs, i](const QString& text) { tabs->setTabText(i, text); });
    }
}

void TranslateWidget(QWidget* widget)
{
    // Window title, tool tip and action texts apply to every kind of widget, so they come before
    // the type-specific branch.
    TranslateProperty(widget, "windowTitle", widget->windowTitle(),
                      [widget](const QString& text) { widget->setWindowTitle(text); });
    TranslateProperty(widget, "toolTip", widget->toolTip(),
                      [widget](const QString& text) { widget->setToolTip(text); });
    for (QAction* action : widget->actions())
        TranslateProperty(action, "text", action->text(), [action](const QString& text) { action->setText(text); });

    // Item views report code changes of their items; translating is no
    // change the program's handlers should see.
    const QSignalBlocker blocker(widget);
    // Only the first matching class is handled; check boxes and radio buttons fall under
    // QAbstractButton.
    if (auto* label = qobject_cast<QLabel*>(widget))
        TranslateProperty(label, "text", label->text(), [label](const QString& text) { label->setText(text); });
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        TranslateProperty(button, "text", button->text(), [button](const QString& text) { button->setText(text); });
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        TranslateProperty(group, "title", group->title(), [group](const QString& text) { group->setTitle(text); });
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        TranslateComboItems(combo);
    else if (auto* list = qobject_cast<QListWidget*>(widget))
        for (int i = 0; i < list->count(); ++i) TranslateSingleItem(list->item(i));
    else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        TranslateTree(tree);
    else if (auto* table = qobject_cast<QTableWidget*>(widget))
        TranslateTableHeaders(table);
    else if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        TranslateTabs(tabs);
}

} // namespace

QString _(const char* text)
{
    // A null pointer gives an empty QString.
    if (!text) return {};
    const QByteArray utf8(text);
    // The id is looked up as given in UTF-8, and the English fallback is decoded from the same
    // bytes.
    return Lookup(utf8, QString::fromUtf8(utf8));
}

QString _(const QString& text)
{
    // The QString form is converted to UTF-8, the form in which catalogue keys are stored.
    return Lookup(text.toUtf8(), text);
}

void SetLocaleFolder(const QString& folder)
{
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    state.LocaleFolder = folder;
}

QString LocaleFolder()
{
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    // An empty folder means the default beside the executable, worked out on each call.
    return state.LocaleFolder.isEmpty() ? ExeFolder() + QStringLiteral("locale") : state.LocaleFolder;
}

void UseLanguage(const QString& code)
{
    // An empty code falls back to the LANG environment variable.
    const QString requested =
        StripCodesetAndModifier(code.isEmpty() ? QString::fromLocal8Bit(qgetenv("LANG")) : code);

    QString language;
    std::shared_ptr<TMoCatalogue> catalogue;
    // English, or a code with characters that could form a path, keeps the language empty and the
    // catalogue null, so texts stay English.
    if (!MeansEnglish(requested) && IsPlainLanguageTag(requested)) {
        const QString folder = LocaleFolder();
        for (const QString& candidate : CandidateCodes(requested)) {
            // Each candidate gets a fresh catalogue, so a failed load leaves nothing half-filled
            // behind.
            auto loaded = std::make_shared<TMoCatalogue>();
            const QString file = folder + u'/' + candidate + QStringLiteral("/LC_MESSAGES/") + TextDomain + QStringLiteral(".mo");
            if (loaded->LoadFromFile(file)) {
                language = candidate;
                catalogue = std::move(loaded);
                break;
            }
        }
    }

    {
        // The file was read before locking, so lookups on other threads wait only for this swap.
        TTranslationState& state = State();
        std::lock_guard guard(state.Lock);
        state.Language = language;
        state.Catalogue = std::move(catalogue);
    }
    // Called after the state is updated, with an empty language when no catalogue was found.
    UseQtCatalogue(language);
}

QString GetCurrentLanguage()
{
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    return state.Language;
}

void TranslateComponent(QWidget* root)
{
    if (!root) return;
    TranslateWidget(root);
    // findChildren searches recursively by default, so every descendant is covered besides the
    // root.
    for (QWidget* child : root->findChildren<QWidget*>()) TranslateWidget(child);
}
