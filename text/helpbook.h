// The program's help book: the pages we write, kept as HTML fragments in the
// help folder (data/help/ beside the program), and the pages made from the
// program's own tables (one per model type with its parameters, one per
// component type). Every help request of the program ends here: context help
// by number (a dialog's template id, a component type's help id, a
// statement's id), keyword help, and the Help menu's commands.
//
// The folder's "contents.txt" is the book's index, one page a line:
//     <two blanks per level><page> | <title> | <ids and keywords, by commas>
// The page is "<page>.html" in the folder, or one the book makes: "models",
// "model-<keyword>", "parts" and "part-<type number>". A number in the last
// column is a topic the program asks for by number; any other word is a
// keyword that opens the page.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/helpwindow.h"

class HelpBook final : public platform::HelpBookSource {
public:
    // Reads the index of `folder` (ending in "/"); an empty folder is the
    // help folder beside the program.
    explicit HelpBook(std::string folder = std::string());

    std::vector<platform::HelpContentsLine> Contents() override;
    std::string PageHtml(const std::string& topic) override;
    std::string PageTitle(const std::string& topic) override;
    std::vector<platform::HelpSearchHit> Search(const std::string& words) override;

    // The page a topic shows: its own page's name, or "" when the topic has
    // none and the fallback page answers.
    std::string PageOf(const std::string& topic) const;
    // The page a keyword opens ("" none): a page's keyword or title.
    std::string PageOfKeyword(const std::string& keyword) const;
    // Every page of the book, written and made, by name.
    std::vector<std::string> Pages() const;
    // The topics that every href of a page names.
    std::vector<std::string> Links(const std::string& page);
    const std::string& Folder() const { return folder_; }

private:
    struct Entry {
        std::string page;
        std::string title;
        int depth = 0;
    };
    bool IsWritten(const std::string& page) const;
    bool IsMade(const std::string& page) const;
    std::string Body(const std::string& page);
    std::string PlainText(const std::string& page);

    std::string folder_;
    std::vector<Entry> entries_;
    std::map<std::string, std::string> titles_;    // page -> title
    std::map<std::string, std::string> idPages_;   // topic number -> page
    std::map<std::string, std::string> keywords_;  // keyword in lower case -> page
    std::map<std::string, std::string> texts_;     // page -> plain text, for the search
};

// The name of a model type's page: "model-" and its keyword in lower case;
// a type that shares an earlier type's keyword adds its form ("model-nmos-bsim3").
std::string ModelPageName(int type);

// The book the program shows (read on first use).
HelpBook& ProgramHelpBook();

// Opens the help window at a topic (a number or a page's name); a topic
// without a page shows the page that says so, never nothing.
void ShowHelpTopic(const std::string& topic);

// Help > Contents, Search for Help On, Product Support and New Features.
class HelpCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
HelpCommandTarget& HelpCommands();

// Installs the book as the owner of context help and keyword help.
void InstallHelpBook();
