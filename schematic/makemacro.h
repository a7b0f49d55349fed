// Edit > Box > Make Macro: the boxed part of the current page becomes a macro
// circuit file, a definition of type Macro drawn as an automatic box in the
// library Macro.cmp, and one part of it in place of the boxed circuit, with a
// pin wherever a wire or a pin crosses the box boundary. One undo step; any
// failure puts the source circuit back as it was.
#pragma once

#include <string>
#include <vector>

#include "shell/dialogs.h"

class CCirDoc;
class CCirView;
struct GridTextObject;

constexpr int kCmdMakeMacro = 17224;
constexpr int kMsgWireOnMacroBoundary = 12501;  // "%ECircuit wire can't be coincident with a macro box boundary."
constexpr int kMsgOverwriteMacroComponent = 12502;
constexpr int kMsgMacroBoxTooSmall = 12505;   // "%ESelect Box to Small."
constexpr int kMsgMacroSameAsSource = 12516;  // "%EMacro file name can't be same as source file name."
void RegisterMakeMacroMessages();

// Picks one of several node names of the source circuit for a macro pin (the
// "Select a Pin Name" dialog); null for none.
class MacroPinNameChooser {
public:
    virtual ~MacroPinNameChooser() = default;
    virtual GridTextObject* Choose(const std::vector<GridTextObject*>& names) = 0;
};

// The default macro file: the circuit's base name with the extension MAC
// along the library path.
std::string DefaultMacroFileName(const CCirDoc* document);
// Makes the macro of the box region of the document's edit page into the
// file. 0 (also when there is no box or nothing in it), or a result code
// after which the source circuit is as it was; 15055 when the user declined
// or the message was shown.
int MakeMacro(CCirDoc* document, const char* fileName, MacroPinNameChooser* chooser);

// "Make Macro": the macro file's name.
class CMakeMacroDlg : public CDialog2 {
public:
    CMakeMacroDlg(std::string fileName, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// "Select a Pin Name": the node names to choose from, the first selected.
class CSelectPinNameDlg : public CDialog2 {
public:
    CSelectPinNameDlg(std::vector<GridTextObject*> names, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    GridTextObject* Chosen() const { return chosen_; }

private:
    std::vector<GridTextObject*> names_;
    GridTextObject* chosen_ = nullptr;
};

// The view's command: the dialog, then MakeMacro; messages are shown.
void MakeMacroFromBox(CCirView* view);
