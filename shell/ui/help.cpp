/*
 * Keeps the path of the help file, passes help requests to a replaceable viewer, and reads circuit
 * text for help entries and call names. HelpByKeyword sets the path on first use, checks the file
 * when the viewer needs one, then hands the keyword to the installed viewer; until one is
 * installed, a fallback reports the keyword in a message. HelpTopicMap fills two parallel vectors
 * from statements and searches them in order.
 */
#include "shell/ui/help.h"

#include <strings.h>

#include <cctype>

#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "platform/app.h"

namespace {

std::string hp_helpFile;
// Without a viewer the keyword is named in a message.
class hp_NoViewer final : public HelpViewerPort {
public:
    int ShowKeyword(platform::Window*, const std::string&, const std::string& keyword) override {
        Reporter().Report(FormattedMessage("No help viewer is available to show '%s'.").Args(keyword));
        return kResultShown;
    }
};
PortSlot<HelpViewerPort, hp_NoViewer> hp_viewer{"HelpViewerPort", PortFill::kAtStartup};

class hp_DesktopViewer final : public HelpViewerPort {
public:
    // The result is 0 only when the desktop took the file. Without an application object the same
    // message is reported as for a refused file, and kResultShown tells the caller not to report
    // again.
    int ShowKeyword(platform::Window*, const std::string& helpFile, const std::string&) override {
        platform::Application* app = platform::Application::Instance();
        if (app && app->OpenWithDesktop(helpFile)) return 0;
        Reporter().Report(FormattedMessage("No program on this computer shows the help file '%s'.").Args(helpFile));
        return kResultShown;
    }
};
hp_DesktopViewer hp_desktopViewer;

// The terminating zero is no blank, so loops that skip blanks stop at the end of the text.
bool hp_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void SetHelpFilePath() {
    char path[kPathSize];
    MakeProgramPath(path, "tw8.hlp");
    hp_helpFile = path;
}

const std::string& HelpFilePath() { return hp_helpFile; }

HelpViewerPort* InstallHelpViewer(HelpViewerPort* viewer) { return hp_viewer.Install(viewer); }

void InstallDesktopHelpViewer() { InstallHelpViewer(&hp_desktopViewer); }

int HelpByKeyword(platform::Window* window, const std::string& keyword) {
    // The path is made on first use, so a caller need not have called SetHelpFilePath.
    // CheckFileExists answers 0 for a file that is there.
    if (hp_helpFile.empty()) SetHelpFilePath();
    if (hp_viewer.Get().NeedsHelpFile() && CheckFileExists(hp_helpFile.c_str()) != 0) {
        Reporter().Report(FormattedMessage("The help file '%s' is not installed.").Args(hp_helpFile));
        return kResultShown;
    }
    return hp_viewer.Get().ShowKeyword(window, hp_helpFile, keyword);
}

bool HelpTopicMap::ParseHelpStatement(const char* statement) {
    if (!statement) return false;
    // The first word is skipped without being compared. For .HELP VTO "Threshold" the keyword is
    // VTO and the stored text is Threshold; .HELP VTO alone still adds an entry, with the warning
    // as its text.
    const char* p = statement;
    while (hp_IsSpace(*p)) ++p;
    while (*p && !hp_IsSpace(*p)) ++p;  // ".HELP"
    while (hp_IsSpace(*p)) ++p;
    const char* keyStart = p;
    while (*p && !hp_IsSpace(*p)) ++p;
    const std::string keyword(keyStart, p);
    if (keyword.empty()) return false;
    while (hp_IsSpace(*p)) ++p;
    std::string text(p);
    while (!text.empty() && hp_IsSpace(text.back())) text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    else
        text = "Warning Missing Quotes on .help command for '" + keyword + "'.";
    // Both vectors grow together, since an index in one must name the same entry in the other. A
    // repeated keyword is added again, and lookups keep finding the first.
    keywords_.push_back(keyword);
    texts_.push_back(text);
    return true;
}

std::string HelpTopicMap::LookupHelpText(const char* keyword) const {
    if (!keyword) return "";
    for (size_t i = 0; i < keywords_.size(); ++i)
        if (strcasecmp(keywords_[i].c_str(), keyword) == 0) return texts_[i];
    return "";
}

bool HelpTopicMap::Has(const char* keyword) const {
    if (!keyword) return false;
    for (const std::string& k : keywords_)
        if (strcasecmp(k.c_str(), keyword) == 0) return true;
    return false;
}

void HelpTopicMap::Clear() {
    keywords_.clear();
    texts_.clear();
}

std::string ExtractCallName(const char* line) {
    if (!line) return "";
    // Tabs become blanks before the markers are searched, so a tab before PARAMS: is found too.
    // "X1 1 2 opamp PARAMS: A=1 ;note" is cut to "X1 1 2 OPAMP" and gives "OPAMP".
    std::string text(line);
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '\t') c = ' ';
    }
    text = text.substr(0, text.find(';'));
    for (const char* marker : {" TEXT:", " PARAMS:"}) {
        const size_t at = text.find(marker);
        if (at != std::string::npos) text.resize(at);
    }
    while (!text.empty() && hp_IsSpace(text.back())) text.pop_back();
    const size_t blank = text.rfind(' ');
    return blank == std::string::npos ? std::string() : text.substr(blank + 1);
}
