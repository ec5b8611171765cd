#pragma once

#include "ui/layout/dialog_template.h"

namespace kvx {

// The application's dialog templates, one file each, beside the page or
// dialog it builds (ui/pages/config_template.cpp beside config_page.cpp).
const DialogTemplate& MainWindowTemplate();  // MainWindow, dialog 102
const DialogTemplate& AboutTemplate();       // AboutDialog, dialog 100
const DialogTemplate& BaseInfoTemplate();    // BaseInfoPage, template 129
const DialogTemplate& ConfigTemplate();      // ConfigPage, template 130
const DialogTemplate& ProcessTemplate();     // ProcessPage, template 132
const DialogTemplate& GatewayTemplate();     // GatewayPage, template 133
const DialogTemplate& ProgressTemplate();    // ProgressDialog, dialog 142
const DialogTemplate& InputEditTemplate();   // InputEditDialog, template 144
const DialogTemplate& CoilSetTemplate();     // CoilSetDialog, template 146
const DialogTemplate& PollListTemplate();    // PollListDialog, dialog 149
const DialogTemplate& ActuatorTemplate();    // ActuatorPage, template 151

}  // namespace kvx
