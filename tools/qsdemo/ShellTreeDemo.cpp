// qsdemo's shell tree window: the folder tree rooted at the computer folder
// as the main window sets it up, beside a panel that shows the selected
// folder's path. The headless run selects the root folder and checks that
// the panel shows it.
#include <cstdio>
#include <string>

#include "DemoWindows.h"
#include "controls/ShellTree.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Panel.h"

namespace qs {
namespace {

class TShellTreeDemoForm : public TForm {
  QS_CLASS(TShellTreeDemoForm, TForm)
 public:
  explicit TShellTreeDemoForm(TComponent* owner) : TForm(owner) {
    InitCommonControls();
    SetCaption("Quillstack: 文件夹树");
    SetBounds(120, 120, 560, 420);
    path_ = new TPanel(this);
    path_->SetAlign(alClient);
    path_->SetAlignment(taLeftJustify);
    path_->SetCaption("  (没有选中文件夹)");
    path_->SetParent(this);
    tree_ = new TShellTree(this);
    tree_->SetRootPIDL(PIDL_DRIVES);
    tree_->SetUpdAutoThread(false);
    tree_->SetShowVirtualFolders(false);
    tree_->SetIndent(20);
    tree_->SetAlign(alLeft);
    tree_->SetWidth(260);
    tree_->OnChange = [this](TObject*, TTreeNode*) {
      std::string path = tree_->Path();
      path_->SetCaption("  " +
                        (path.empty() ? std::string("(不是文件夹)") : path));
    };
    tree_->SetParent(this);
  }

  TShellTree* Tree() const { return tree_; }
  TPanel* PathPanel() const { return path_; }

 private:
  TShellTree* tree_ = nullptr;
  TPanel* path_ = nullptr;
};

TForm* CreateShellTreeDemo(TApplication& application) {
  auto* form = application.CreateForm<TShellTreeDemoForm>();
  form->Tree()->SetPath("/");
  return form;
}

bool ScriptShellTreeDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TShellTreeDemoForm*>(base);
  headless.Run(100);
  if (form->Tree()->Path() != "/" || form->PathPanel()->Caption() != "  /") {
    std::fprintf(stderr, "qsdemo: the tree did not select the root folder\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kShellTreeDemo{
    "shelltree", "the folder tree with the selected folder's path",
    CreateShellTreeDemo, ScriptShellTreeDemo};
}  // namespace demo

}  // namespace qs
