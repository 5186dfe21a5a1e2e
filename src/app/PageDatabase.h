#pragma once

#include "app/ConfigPage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The song-database connection. The switches enable their controls; a
// disabled control keeps its value, and the save decides from the switches
// what to write.
class TPageDatabase : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageDatabase(TConfigForm& form);

    void LoadControls() override;
    void UpdateEnabledStates() override;
    void StoreControls() override;

private:
    void cbUseDatabaseClick();
    void cbDatabaseLoggingClick();
    void btnDatabaseBaseDirClick();

    QCheckBox* cbUseDatabase;
    QGroupBox* gbDatabase;
    QComboBox* cbDatabaseDriver;
    QLineEdit* edDatabaseHost;
    QLineEdit* edDatabaseUser;
    QLineEdit* edDatabasePassword;
    QLineEdit* edDatabaseDatabase;
    QLineEdit* edDatabaseBaseDir;
    QPushButton* btnDatabaseBaseDir;
    QCheckBox* cbDatabaseLogging;
    QLineEdit* edDatabaseLoggingStatement;
};
