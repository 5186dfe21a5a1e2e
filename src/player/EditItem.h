#pragma once

#include "model/PlaylistItem.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class IDialogs;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class TSongDatabase;
class TSongRecord;

// The modal dialog in which the operator edits one playlist item: title and
// artist, end type, fixed starting time, colour and comment, with the item's
// information lines read-only. Each save button writes at once: into the
// item, into the item and its song-database record, or into the item and its
// file tag. A save that fails keeps the dialog open. Messages, errors and the
// colour chooser go to dialogs.
class TEditItemForm : public QDialog {
    Q_OBJECT

public:
    explicit TEditItemForm(QWidget* owner, IDialogs& dialogs);
    ~TEditItemForm() override;

    // Not owned; none leaves "Save (database)" disabled. Set before LoadItem.
    void SetSongDatabase(TSongDatabase* database);
    TSongDatabase* GetSongDatabase() const { return FSongDatabase; }

    // Holds item and fills the controls from it.
    void LoadItem(const std::shared_ptr<IPlaylistItem>& item);
    // Writes the controls into the item. A failure stops there, shows
    // "Update failed: %s" and gives false; what was written stays written.
    bool SaveToItem();

    const std::shared_ptr<IPlaylistItem>& GetItem() const { return FItem; }
    // The item's Artist when it was loaded.
    const QString& GetLoadedArtist() const { return FLoadedArtist; }

private:
    void CreateControls();
    void FitToTexts();
    void ShowColor(bool hasColor, TColor color);

    void cbFixTimeClick();
    void btnSelectColorClick();
    void btnResetColorClick();
    void btnSaveClick();
    void btnSaveToDatabaseClick();
    void btnSaveToTagClick();

    // The controls into the item; the failure's message when a step fails.
    std::optional<QString> UpdateItem();
    // The database part of "Save (database)", inside its transaction; an
    // item that refuses its update raises, so the transaction is undone.
    void WriteSong(bool& artistChanged);
    void CheckSongFile(const TSongRecord& song) const;
    QStringList PropertyRows() const;
    QString CommentText() const;

    IDialogs& FDialogs;
    TSongDatabase* FSongDatabase = nullptr;
    std::shared_ptr<IPlaylistItem> FItem;
    QString FLoadedArtist;
    // The comment as the item held it and as the memo showed it then: an
    // untouched comment goes back with its own line breaks.
    QString FLoadedComment;
    QString FShownComment;
    // The colour shown, in the item's form, so a system colour the operator
    // did not change is written back as it was.
    TColor FColor = 0;

    QLabel* Label1 = nullptr;
    QTableWidget* vleProperties = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edEndType = nullptr;
    QCheckBox* cbFixTime = nullptr;
    QTimeEdit* dtpFixTime = nullptr;
    QLabel* Label6 = nullptr;
    QFrame* shColor = nullptr;
    QPushButton* btnSelectColor = nullptr;
    QPushButton* btnResetColor = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QLabel* Label5 = nullptr;
    QListWidget* lbInfo = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnSaveToDatabase = nullptr;
    QPushButton* btnSaveToTag = nullptr;
    QPushButton* btnDiscard = nullptr;
};
