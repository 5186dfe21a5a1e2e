#pragma once

#include "app/ConfigPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The log files of started and stopped items, with a legend of the
// variables their names and formats may hold.
class TPageLogging : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageLogging(TConfigForm& form);

    void LoadControls() override;
    void StoreControls() override;

private:
    void SelectLogFolder(QLineEdit* edit);

    QCheckBox* cbLog;
    QLineEdit* edLogFile;
    QPushButton* btnSelectLogFile;
    QLineEdit* edLogFormat;
    QCheckBox* cbEndLog;
    QLineEdit* edEndLogFile;
    QPushButton* btnSelectEndLogFile;
    QLineEdit* edEndLogFormat;
};

// The log-file field's text after the operator chose folder for it: the
// file-name pattern stays and goes into folder; an empty field gets
// defaultPattern there.
QString LogFileInFolder(const QString& logFile, const QString& folder, const QString& defaultPattern);
