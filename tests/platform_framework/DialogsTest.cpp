// The message dialog: a "TMessageForm" with the personality's texts, Enter
// on the default button and Escape on the cancel one.
#include <memory>
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/StdCtrls.h"

namespace qs {
namespace {

class DialogsTest : public FrameworkTest {
 protected:
  DialogsTest() { InitCommonControls(); }
};

// Builds the dialog without showing it modally, so its controls can be examined at leisure. The
// unique_ptr owns the form and frees it at the end.
TEST_F(DialogsTest, AMessageFormWithTheKindsCaptionAndButtons) {
  std::unique_ptr<TForm> form(
      CreateMessageDialog("删除这本书吗？", mtConfirmation, mbYesNoCancel));
  char16_t cls[32];
  GetClassNameW(form->Handle(), cls, 32);
  EXPECT_EQ(std::u16string(cls), u"TMessageForm");
  EXPECT_EQ(form->Caption(), "确认");
  std::vector<std::string> captions;
  std::vector<int> results;
  // The cast skips controls that are not buttons, and the control order gives the buttons from Yes
  // to Cancel.
  for (int i = 0; i < form->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(form->Controls(i))) {
      captions.push_back(b->Caption());
      results.push_back(b->ModalResult());
    }
  EXPECT_EQ(captions, (std::vector<std::string>{"是(&Y)", "否(&N)", "取消"}));
  EXPECT_EQ(results, (std::vector<int>{mrYes, mrNo, mrCancel}));
  // The buttons lie below the message, inside the form.
  auto* last = form->Controls(form->ControlCount() - 1);
  // Right and bottom edges are compared with the client size, so the button must not be cut off.
  EXPECT_LE(last->Left() + last->Width(), form->ClientWidth());
  EXPECT_LE(last->Top() + last->Height(), form->ClientHeight());
}

TEST_F(DialogsTest, EnterAndEscapeAnswerTheModalLoop) {
  struct Case {
    int key;
    TMsgDlgButtons buttons;
    int result;
  };
  // With mbYesNo there is no cancel button, so Escape answers No; with mbOKCancel it answers
  // Cancel.
  for (const Case& c :
       {Case{VK_RETURN, mbYesNo, mrYes}, Case{VK_ESCAPE, mbYesNo, mrNo},
        Case{VK_ESCAPE, mbOKCancel, mrCancel},
        Case{VK_RETURN, TMsgDlgButtons{mbOK}, mrOk}}) {
    // The keys are supplied beforehand because MessageDlg does not return until the dialog is
    // answered, so nothing after it could press them.
    hl().KeyDown(c.key, {}, 10);
    hl().KeyUp(c.key);
    EXPECT_EQ(MessageDlg("?", mtWarning, c.buttons), c.result);
  }
}

}  // namespace
}  // namespace qs
