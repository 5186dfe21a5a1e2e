#include "app/ConfigPage.h"

#include "app/ConfigMain.h"

TConfigPage::TConfigPage(TConfigForm& form, const QString& objectName) : FForm(form)
{
    setObjectName(objectName);
}

TConfigData& TConfigPage::Config() const
{
    return FForm.Config();
}

IDialogs& TConfigPage::Dialogs() const
{
    return FForm.Dialogs();
}
