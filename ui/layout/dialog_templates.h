#pragma once

#include "ui/layout/dialog_template.h"

namespace kvx {

// The application's dialog templates, one file each.
const DialogTemplate& MainWindowTemplate();  // CPRV0486Dlg, dialog 102
const DialogTemplate& AboutTemplate();       // CAboutDlg, dialog 100
const DialogTemplate& BaseInfoTemplate();    // CDlgBaseInfo, template 129
const DialogTemplate& ConfigTemplate();      // CDlgConfig, template 130
const DialogTemplate& ProcessTemplate();     // CDlgProcess, template 132
const DialogTemplate& ModbusTemplate();      // CDlgModbus, template 133
const DialogTemplate& ProgressTemplate();    // CProgressDlg, dialog 142
const DialogTemplate& InputEditTemplate();   // DlgInputEdit, template 144
const DialogTemplate& CoilSetTemplate();     // DlgCoilSet, template 146
const DialogTemplate& PollListTemplate();    // DlgPollList, dialog 149
const DialogTemplate& ActuatorTemplate();    // CDlgActuator, template 151

}  // namespace kvx
