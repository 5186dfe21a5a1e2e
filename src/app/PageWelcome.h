#pragma once

#include "app/ConfigPage.h"

// The first page: a greeting, a picture and where the file is stored.
class TPageWelcome : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageWelcome(TConfigForm& form);
};
