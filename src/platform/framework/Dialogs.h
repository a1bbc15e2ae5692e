// The framework's message dialog: MessageDlg shows a form of class
// "TMessageForm" with the kind's icon, the message and a row of buttons in
// the personality's texts ("确定", "取消", "是(&Y)" ...), modally, and
// answers the modal result of the button chosen. Enter chooses the default
// button (OK or Yes), Escape the cancel one (Cancel, else No, else OK).
#pragma once

#include <string_view>

#include "platform/framework/Forms.h"
#include "platform/framework/Sets.h"

namespace qs {

enum TMsgDlgType {
  mtWarning,
  mtError,
  mtInformation,
  mtConfirmation,
  mtCustom
};
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

inline constexpr TModalResult mrAll = mrNo + 1;
inline constexpr TModalResult mrNoToAll = mrAll + 1;
inline constexpr TModalResult mrYesToAll = mrNoToAll + 1;

class TMessageForm : public TForm {
  QS_CLASS(TMessageForm, TForm)
 public:
  explicit TMessageForm(TComponent* owner);
};

// The dialog, not shown; the caller shows it and frees it.
TForm* CreateMessageDialog(std::string_view msg, TMsgDlgType type,
                           TMsgDlgButtons buttons);
// Shows the dialog modally; the modal result of the button chosen (mrCancel
// when the dialog is closed otherwise).
int MessageDlg(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons,
               int help_ctx = 0);

}  // namespace qs
