/*
 * Turns a topic, a keyword or search words into help pages and shows them. A topic is first
 * resolved to a page name by PageOf; the body then comes from a file in the help folder or, where
 * none is read, is built as HTML from the model and component tables. The constructor fills the
 * index entries and the title, topic number and keyword maps that lookup, contents and search
 * share, so a page must have a title there to be searched. Context help, keyword help and the menu
 * commands at the end lead to ShowHelpTopic or to the search of the one program-wide book.
 */
#include "text/helpbook.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/component_defs.h"
#include "models/modeltypes.h"
#include "platform/app.h"
#include "shell/dialogs.h"
#include "shell/ui/help.h"

namespace {

constexpr int kCmdHelpContents = 17800;
constexpr int kCmdHelpSearch = 17801;
// This id and the next double as topic numbers: OnCommand hands them to ShowHelpTopic as text, so
// an index line opens its page for them by listing 17802 or 17804 in its last column.
constexpr int kCmdProductSupport = 17802;
constexpr int kCmdNewFeatures = 17804;
// Alt+F1 that no text window took: the page that says what it does there.
constexpr int kCmdStatementHelp = 17806;
// Component types ask for help by 6000 plus their row.
constexpr int kPartTopicBase = 6000;

std::string hb_Lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for a negative char, which bytes
    // above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string hb_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks only must leave here, since substr would throw when given npos as its start.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Digits only, so an empty string, a sign or a blank makes it no number. This test decides whether
// a word is a topic number or a name, both when the index is read and when a topic is looked up.
bool hb_IsNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Works on one character at a time, so the ampersands it adds are not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c".
std::string hb_Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The text of a page without its markup, for the search.
std::string hb_StripTags(const std::string& html) {
    // Each tag leaves one blank behind, so words in neighbouring cells stay apart:
    // "<td>IS</td><td>0</td>" gives " IS  0 " and not "IS0".
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
            out += ' ';
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            out += c;
        }
    }
    // Entities are decoded after the tags are gone, or a decoded "<" would start a tag. The
    // ampersand comes last, so "&amp;lt;" ends as the text "&lt;" and is not decoded twice.
    for (const auto& [entity, plain] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"},
                                        {"&quot;", "\""}, {"&amp;", "&"}}) {
        // Each entity shrinks to one character, so going on at the next position steps just past
        // the replacement.
        for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::char_traits<char>::length(entity), plain);
    }
    return out;
}

bool hb_ReadFile(const std::string& path, std::string& text) {
    return ReadInputFile(path.c_str(), &text) == 0;
}

// ---- pages made from the program's tables ------------------------------------------------

std::string hb_ModelPage(int type) { return ModelPageName(type); }

// The reverse of ModelPageName, done by making the name of each row and comparing, so the naming
// rule is kept in one place. Row 0 is a valid answer; callers must test for 0 or more, not for
// nonzero.
int hb_ModelOfPage(const std::string& page) {
    if (page.rfind("model-", 0) != 0) return -1;
    for (int type = 0; type < kModelTypeCount; ++type)
        if (ModelTypeTable[type].Keyword && hb_ModelPage(type) == page) return type;
    return -1;
}

// "part-12" gives 12 when that row of the component table has a name; "part-", "part-x" and
// nameless rows give -1. The prefix test comes first, so the substr after it starts within the
// string.
int hb_PartOfPage(const std::string& page) {
    if (page.rfind("part-", 0) != 0 || !hb_IsNumber(page.substr(5))) return -1;
    const int type = std::atoi(page.c_str() + 5);
    return IsValidComponentType(type) && ComponentTypeTable[type].name[0] ? type : -1;
}

// The words for the Allowed column, by the parameter's check class. A class without a case here is
// shown as "any", so a new one that limits the value needs its own line.
const char* hb_RangeText(uint8_t check) {
    switch (check) {
    case '+': return "greater than 0";
    case 'G': return "0 or more";
    case '1': return "0 to 1";
    case '3': return "0 to 3";
    case 'L': return "1 to 3";
    case 'D': return "a state letter";
    default: return "any";
    }
}

// The kind tells which member of Default holds the value. Character and text defaults get a word
// when they are empty, so the table cell is not left blank.
std::string hb_DefaultText(const ModelParamInfo& param) {
    switch (param.Kind) {
    case kParamChar: return param.Default.character[0] ? std::string(1, param.Default.character[0]) : "none";
    case kParamText: return param.Default.text && *param.Default.text ? param.Default.text : "(empty)";
    default: {
        char buffer[64];
        // The result is a std::string, so the formatted text is copied out before the local buffer
        // goes away.
        return FormatParamValue(buffer, sizeof buffer, &param.Default.number);
    }
    }
}

// The fixed start ".MODEL type " is 12 characters long, and Contents cuts off exactly that many;
// change both together. The row must have a keyword, which the callers check first.
std::string hb_ModelTitle(int type) {
    const ModelTypeInfo& row = ModelTypeTable[type];
    std::string title = std::string(".MODEL type ") + row.Keyword;
    if (row.Description && *row.Description) title += std::string(" (") + row.Description + ")";
    return title;
}

std::string hb_MakeModelPage(int type) {
    // Called ahead of the loop below, which reads the row's parameters. The titles and page names
    // need only the keyword and description and do without it.
    InitModelParamTables();
    const ModelTypeInfo& row = ModelTypeTable[type];
    std::ostringstream out;
    out << "<h1>" << hb_Escape(hb_ModelTitle(type)) << "</h1>\n";
    out << "<p>A model of this type is written <code>.MODEL &lt;name&gt; " << hb_Escape(row.Keyword)
        << " (&lt;parameter&gt;=&lt;value&gt; ...)</code>. Parameters left out keep the defaults below; "
           "a default of \"undefined\" means the device leaves that effect out. Values are in the "
           "basic units (volts, amperes, ohms, farads, henries, seconds, kelvin or degrees as the "
           "description says).</p>\n";
    // The component types whose MODEL attribute names a model of this type.
    std::vector<int> users;
    // The row's own component type goes first, then the other types that point back to this model.
    // The find keeps the first one from being listed twice: with 5 as the row's own type and types
    // 3 and 5 using the model, the list is 5, 3.
    if (row.ComponentTypeIndex > 0 && IsValidComponentType(row.ComponentTypeIndex) &&
        ComponentTypeTable[row.ComponentTypeIndex].name[0])
        users.push_back(row.ComponentTypeIndex);
    for (int part = 1; part < kComponentTypeCount; ++part)
        if (ComponentTypeTable[part].name[0] && ComponentTypeTable[part].modelType == type &&
            std::find(users.begin(), users.end(), part) == users.end())
            users.push_back(part);
    // A model that no component type uses gets no "Used by" sentence at all.
    if (!users.empty()) {
        out << "<p>Used by the component type" << (users.size() > 1 ? "s " : " ");
        for (size_t i = 0; i < users.size(); ++i)
            out << (i ? ", " : "") << "<a href=\"part-" << users[i] << ".html\">"
                << hb_Escape(ComponentTypeTable[users[i]].name) << "</a>";
        out << ".</p>\n";
    }
    out << "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\n"
           "<tr><th>Parameter</th><th>Default</th><th>Allowed</th><th>Meaning</th></tr>\n";
    for (int i = 0; i < row.ParamCount; ++i) {
        const ModelParamInfo& param = row.Params[i];
        // The meaning comes from the message table, by an id made from the type and the
        // parameter's position. A parameter without a message keeps its row with an empty last
        // cell.
        const char* help = GetMessageText(ModelParamHelpId(type, i));
        out << "<tr><td>" << hb_Escape(param.Name) << "</td><td>" << hb_Escape(hb_DefaultText(param)) << "</td><td>"
            << hb_RangeText(param.CheckClass) << "</td><td>" << hb_Escape(help ? help : "") << "</td></tr>\n";
    }
    // An href of the form "topic:7000" names a topic instead of a file; Links hands back the bare
    // "7000", which PageOf can resolve through the index.
    out << "</table>\n<p>See also <a href=\"models.html\">all model types</a> and the "
           "<a href=\"topic:7000\">.MODEL statement</a>.</p>\n";
    return out.str();
}

std::string hb_PartTitle(int type) { return std::string("Component: ") + ComponentTypeTable[type].name; }

std::string hb_MakePartPage(int type) {
    const ComponentType& row = ComponentTypeTable[type];
    std::ostringstream out;
    out << "<h1>" << hb_Escape(hb_PartTitle(type)) << "</h1>\n<ul>\n";
    // A blank first character marks a type without a name prefix, and the line is left out.
    if (row.prefix[0] != ' ')
        out << "<li>Part names begin with <b>" << hb_Escape(row.prefix) << "</b>; in a SPICE netlist its lines "
            << "begin with that letter.</li>\n";
    // A pin count of 0 or less means that the type itself does not fix the number.
    if (row.pinCount > 0)
        out << "<li>" << row.pinCount << " pins.</li>\n";
    else
        out << "<li>The number of pins depends on the part.</li>\n";
    out << "<li>"
        << (row.digital == kDigitalPrimitive ? "A digital primitive."
            : row.digital == kMixedComponent ? "A mixed analog and digital component."
                                             : "An analog component.")
        << "</li>\n";
    // The row test comes before the table is indexed, as a component type may have no model.
    // PageOf uses the same two conditions to choose between a model's page and a part's page.
    if (IsModelTypeRow(row.modelType) && ModelTypeTable[row.modelType].Keyword)
        out << "<li>Its MODEL attribute names a model of type <a href=\"" << hb_ModelPage(row.modelType) << ".html\">"
            << hb_Escape(ModelTypeTable[row.modelType].Keyword) << "</a>; its parameters are listed there.</li>\n";
    out << "</ul>\n<p>Double-click a placed part to edit its attributes (see <a href=\"attribute-dialog.html\">the "
           "Attribute dialog</a>). All component types are listed under <a href=\"parts.html\">Component "
           "types</a>.</p>\n";
    return out.str();
}

std::string hb_MakeModelsPage() {
    std::ostringstream out;
    out << "<h1>Model types</h1>\n<p>Each model type and its parameters, with their defaults, as this version of "
           "the program reads them:</p>\n<ul>\n";
    // Rows without a keyword are passed over here, in the constructor and in Contents alike, so
    // each link made here leads to a page that has a title.
    for (int type = 0; type < kModelTypeCount; ++type)
        if (ModelTypeTable[type].Keyword)
            out << "<li><a href=\"" << hb_ModelPage(type) << ".html\">" << hb_Escape(hb_ModelTitle(type))
                << "</a></li>\n";
    out << "</ul>\n";
    return out.str();
}

std::string hb_MakePartsPage() {
    std::ostringstream out;
    out << "<h1>Component types</h1>\n<p>Every kind of part a schematic can hold:</p>\n<ul>\n";
    // Row 0 is left out, as in the other loops over component types. The link carries the row
    // number, which hb_PartOfPage turns back into the type.
    for (int type = 1; type < kComponentTypeCount; ++type)
        if (ComponentTypeTable[type].name[0])
            out << "<li><a href=\"part-" << type << ".html\">" << hb_Escape(ComponentTypeTable[type].name)
                << "</a></li>\n";
    out << "</ul>\n";
    return out.str();
}

// The topic is whatever the caller asked for, so it is escaped before it goes into the page.
std::string hb_FallbackPage(const std::string& topic) {
    return "<h1>Help topic " + hb_Escape(topic) +
           "</h1>\n<p>No page of this help has been written for topic " + hb_Escape(topic) +
           " yet.</p>\n<p>Start from the <a href=\"contents.html\">contents</a> or search the help for a word.</p>\n";
}

std::string hb_DefaultFolder() {
    char path[kPathSize];
    MakeProgramPath(path, "data/help/");
    return path;
}

}  // namespace

std::string ModelPageName(int type) {
    // An empty name means no page: the row is out of range or has no keyword.
    if (!IsModelTypeRow(type) || !ModelTypeTable[type].Keyword) return "";
    std::string page = "model-" + hb_Lower(ModelTypeTable[type].Keyword);
    // The MOS levels share their keyword: the later rows add their form.
    for (int earlier = 0; earlier < type; ++earlier) {
        // Keywords are compared in lower case because the page names are. The first earlier row
        // with the same keyword settles the matter, and the loop returns from there.
        if (!ModelTypeTable[earlier].Keyword || hb_Lower(ModelTypeTable[earlier].Keyword) != hb_Lower(ModelTypeTable[type].Keyword))
            continue;
        // Only letters and digits of the description are kept, so "Level 3 (new)" would give
        // "level3new". Later rows of one keyword need descriptions that differ in these
        // characters, since hb_ModelOfPage stops at the first row whose name matches.
        std::string form;
        for (const char* p = ModelTypeTable[type].Description; p && *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) form += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // If rows 4 and 9 shared the keyword NMOS, row 4 would be "model-nmos" and row 9
        // "model-nmos-" with its form, or "model-nmos-9" when its description has no letter or
        // digit.
        return page + "-" + (form.empty() ? std::to_string(type) : form);
    }
    return page;
}

HelpBook::HelpBook(std::string folder) : folder_(folder.empty() ? hb_DefaultFolder() : std::move(folder)) {
    // Paths are made by plain joining of folder, page and ".html", so the slash must be there.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    std::string index;
    // The result is not tested: when no text comes back, the loop below does nothing and the book
    // still has the pages made from the tables.
    hb_ReadFile(folder_ + "contents.txt", index);
    std::istringstream lines(index);
    std::string line;
    while (std::getline(lines, line)) {
        if (hb_Trim(line).empty() || hb_Trim(line)[0] == '#') continue;
        // Counts leading blanks only; a tab is not indentation. The line is known to hold
        // something other than white space, so the position is never npos.
        const size_t indent = line.find_first_not_of(' ');
        std::vector<std::string> columns;
        std::istringstream cells(line.substr(indent));
        for (std::string cell; std::getline(cells, cell, '|');) columns.push_back(hb_Trim(cell));
        if (columns.empty() || columns[0].empty()) continue;
        // The line "  noise | Noise analysis | 7010, .NOISE" gives depth 1, the topic number 7010
        // and the keywords "noise analysis" and ".noise". Three blanks also give depth 1, and a
        // line with one column uses the page name as its title.
        Entry entry{columns[0], columns.size() > 1 ? columns[1] : columns[0], static_cast<int>(indent / 2)};
        // Assignment lets the last index line of a page set its title, while emplace keeps the
        // first page that claims a keyword or a number.
        titles_[entry.page] = entry.title;
        keywords_.emplace(hb_Lower(entry.title), entry.page);
        if (columns.size() > 2) {
            std::istringstream also(columns[2]);
            for (std::string word; std::getline(also, word, ',');) {
                word = hb_Trim(word);
                if (word.empty()) continue;
                if (hb_IsNumber(word))
                    idPages_.emplace(word, entry.page);
                else
                    keywords_.emplace(hb_Lower(word), entry.page);
            }
        }
        entries_.push_back(entry);
    }
    // The pages made from the tables have their titles too.
    titles_.emplace("models", "Model types");
    // Because emplace leaves existing entries alone, an index line can give a made page another
    // title. After these loops the title map is the full list that Pages and Search go through.
    titles_.emplace("parts", "Component types");
    for (int type = 0; type < kModelTypeCount; ++type)
        if (ModelTypeTable[type].Keyword) titles_.emplace(hb_ModelPage(type), hb_ModelTitle(type));
    for (int type = 1; type < kComponentTypeCount; ++type)
        if (ComponentTypeTable[type].name[0]) {
            // A keyword from the index that equals a type's name keeps its own page, and of two
            // types with the same name the lower row gets it.
            titles_.emplace("part-" + std::to_string(type), hb_PartTitle(type));
            // The Attribute dialog's Syntax button asks by the type's name.
            keywords_.emplace(hb_Lower(ComponentTypeTable[type].name), "part-" + std::to_string(type));
        }
}

bool HelpBook::IsWritten(const std::string& page) const {
    // A name with a slash is no page, so names lead only to files directly in the folder.
    if (page.empty() || page.find('/') != std::string::npos) return false;
    // The folder is asked on each call and nothing is remembered, so a page file added while the
    // program runs is found.
    return CheckInputFile((folder_ + page + ".html").c_str()) == 0;
}

bool HelpBook::IsMade(const std::string& page) const {
    return page == "models" || page == "parts" || hb_ModelOfPage(page) >= 0 || hb_PartOfPage(page) >= 0;
}

// A number is looked up in the index first, then among the component types, and is never tried as
// a file name. Any other topic must be a page name as it stands; keywords and titles are resolved
// only by PageOfKeyword.
std::string HelpBook::PageOf(const std::string& topic) const {
    if (hb_IsNumber(topic)) {
        const auto found = idPages_.find(topic);
        if (found != idPages_.end()) return found->second;
        const int number = std::atoi(topic.c_str());
        // A component type without a written page of its own gets its
        // model's parameter page, or its made page when it takes no model.
        if (number >= kPartTopicBase && number < kPartTopicBase + kComponentTypeCount) {
            // Topic 6012 is type 12: it opens its model's page if it has a model with a keyword,
            // else "part-12". The second lookup is not a number, so the recursion ends there, with
            // "" if row 12 has no name.
            const int type = number - kPartTopicBase;
            const int model = IsValidComponentType(type) ? ComponentTypeTable[type].modelType : -1;
            if (IsModelTypeRow(model) && ModelTypeTable[model].Keyword) return ModelPageName(model);
            return PageOf("part-" + std::to_string(type));
        }
        return "";
    }
    return IsWritten(topic) || IsMade(topic) ? topic : "";
}

std::string HelpBook::PageOfKeyword(const std::string& keyword) const {
    // The same trimming and lower case as when the keywords were stored, so neither blanks around
    // the word nor its case matter.
    const auto found = keywords_.find(hb_Lower(hb_Trim(keyword)));
    return found != keywords_.end() ? found->second : "";
}

std::string HelpBook::Body(const std::string& page) {
    std::string text;
    // A file wins over the made page of the same name, so a "parts.html" in the folder replaces
    // the built list. When the file cannot be read, the made page is tried next.
    if (IsWritten(page) && hb_ReadFile(folder_ + page + ".html", text)) return text;
    if (page == "models") return hb_MakeModelsPage();
    if (page == "parts") return hb_MakePartsPage();
    if (const int type = hb_ModelOfPage(page); type >= 0) return hb_MakeModelPage(type);
    if (const int type = hb_PartOfPage(page); type >= 0) return hb_MakePartPage(type);
    return "";
}

std::string HelpBook::PageHtml(const std::string& topic) {
    const std::string page = PageOf(topic);
    return page.empty() ? hb_FallbackPage(topic) : Body(page);
}

std::string HelpBook::PageTitle(const std::string& topic) {
    const std::string page = PageOf(topic);
    if (page.empty()) return "Help topic " + topic;
    const auto found = titles_.find(page);
    // A written page that the index does not list has no title, and its name stands in.
    return found != titles_.end() ? found->second : page;
}

std::vector<platform::HelpContentsLine> HelpBook::Contents() {
    std::vector<platform::HelpContentsLine> lines;
    for (const Entry& entry : entries_) {
        lines.push_back({entry.page, entry.title, entry.depth});
        // The made indexes list their pages below them.
        if (entry.page == "models") {
            // The made pages appear only if the index lists "models" or "parts", one level below
            // that line. The cut at 12 turns ".MODEL type NMOS (BSIM3)" into "NMOS (BSIM3)".
            for (int type = 0; type < kModelTypeCount; ++type)
                if (ModelTypeTable[type].Keyword)
                    lines.push_back({hb_ModelPage(type), hb_ModelTitle(type).substr(12), entry.depth + 1});
        } else if (entry.page == "parts") {
            for (int type = 1; type < kComponentTypeCount; ++type)
                if (ComponentTypeTable[type].name[0])
                    lines.push_back({"part-" + std::to_string(type), ComponentTypeTable[type].name, entry.depth + 1});
        }
    }
    return lines;
}

std::vector<std::string> HelpBook::Pages() const {
    std::vector<std::string> pages;
    // The map gives each page once, in order of its name and not in the order of the contents.
    for (const auto& [page, title] : titles_) pages.push_back(page);
    return pages;
}

std::string HelpBook::PlainText(const std::string& page) {
    auto found = texts_.find(page);
    // Built on the first request and kept as long as the book lives, so the first search reads
    // every page and later ones do not. A file changed after that is still searched with its old
    // text.
    if (found == texts_.end()) found = texts_.emplace(page, hb_Lower(hb_StripTags(Body(page)))).first;
    return found->second;
}

std::vector<platform::HelpSearchHit> HelpBook::Search(const std::string& words) {
    std::vector<std::string> wanted;
    std::istringstream split(hb_Lower(words));
    for (std::string word; split >> word;) wanted.push_back(word);
    struct Scored {
        int score;
        std::string page;
    };
    std::vector<Scored> scored;
    // Without a word every page would pass the test below, so a blank search finds nothing.
    if (wanted.empty()) return {};
    const std::string phrase = hb_Lower(hb_Trim(words));
    for (const auto& [page, title] : titles_) {
        const std::string text = PlainText(page);
        const std::string lowTitle = hb_Lower(title);
        int score = 0;
        bool all = true;
        for (const std::string& word : wanted) {
            int count = 0;
            // Counts every place where the word occurs, inside longer words too: "is" is found
            // twice in "this is".
            for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
            // A word that stands only in the title keeps the page in the running but adds nothing
            // to the score. One word found in neither drops the page.
            if (count == 0 && lowTitle.find(word) == std::string::npos) {
                all = false;
                break;
            }
            // With "noise" 4 times and "source" 3 times the score is 7; the phrase "noise source"
            // in the text makes it 57, and in the title as well 1057.
            score += count;
        }
        if (!all) continue;
        // The whole phrase, and above all in the title, ranks a page first.
        if (text.find(phrase) != std::string::npos) score += 50;
        if (lowTitle.find(phrase) != std::string::npos) score += 1000;
        scored.push_back({score, page});
    }
    // The sort is stable, so pages with equal scores stay in order of their names.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<platform::HelpSearchHit> hits;
    // The pages come from the title map itself, so the brackets find an entry and never add one.
    for (const Scored& s : scored) hits.push_back({s.page, titles_[s.page]});
    return hits;
}

std::vector<std::string> HelpBook::Links(const std::string& page) {
    std::vector<std::string> links;
    const std::string body = Body(page);
    const std::string marker = "href=\"";
    for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        const size_t end = body.find('"', start);
        if (end == std::string::npos) break;
        std::string href = body.substr(start, end - start);
        // Web and mail addresses lead out of the book and name no topic.
        if (href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0) continue;
        if (href.rfind("topic:", 0) == 0) {
            links.push_back(href.substr(6));
            continue;
        }
        // "model-d.html#is" becomes "model-d", the form PageOf takes. Without a "#" the find gives
        // npos and substr keeps the whole href.
        href = href.substr(0, href.find('#'));
        if (href.size() > 5 && href.compare(href.size() - 5, 5, ".html") == 0) href.resize(href.size() - 5);
        links.push_back(href);
    }
    return links;
}

HelpBook& ProgramHelpBook() {
    // Made on the first call and never deleted, so the reference stays good until the process
    // ends, even while static objects are destroyed.
    static HelpBook* book = new HelpBook();
    return *book;
}

void ShowHelpTopic(const std::string& topic) {
    if (!platform::Application::Instance()) {
        // Without windows (a batch run) the topic can only be named.
        Reporter().Report(FormattedMessage("Help: %s").Args(ProgramHelpBook().PageTitle(topic)));
        return;
    }
    platform::HelpWindow::Open(ProgramHelpBook()).ShowTopic(topic);
}

namespace {

class hb_ContextHelp final : public ContextHelpPort {
public:
    // Topics are text throughout, so the id goes on as decimal digits and PageOf takes it as a
    // number.
    void OpenContextHelp(platform::Window*, unsigned helpId) override { ShowHelpTopic(std::to_string(helpId)); }
};

// Keyword help opens the page the keyword names; a keyword no page names is
// searched for.
class hb_KeywordHelp final : public HelpViewerPort {
public:
    bool NeedsHelpFile() const override { return false; }
    // The keyword map comes first, then a search in the help window. Without an application there
    // is no window to search in, and ShowHelpTopic reports the keyword's title line instead. The
    // result is 0 in each case.
    int ShowKeyword(platform::Window*, const std::string&, const std::string& keyword) override {
        const std::string page = ProgramHelpBook().PageOfKeyword(keyword);
        if (!page.empty()) {
            ShowHelpTopic(page);
        } else if (platform::Application::Instance()) {
            platform::HelpWindow::Open(ProgramHelpBook()).ShowSearch(keyword);
        } else {
            ShowHelpTopic(keyword);
        }
        return 0;
    }
};

}  // namespace

// True means that the command belongs to this target, even where nothing could be shown; false
// leaves it to others.
bool HelpCommandTarget::OnCommand(int id) {
    switch (id) {
    case kCmdHelpContents:
        ShowHelpTopic("contents");
        // ShowHelpTopic opens no window when there is no application, so the pointer may be null
        // here.
        if (auto* window = platform::HelpWindow::Existing()) window->ShowContents();
        return true;
    case kCmdHelpSearch:
        // A search needs a window; without an application the command is taken and does nothing.
        if (platform::Application::Instance())
            platform::HelpWindow::Open(ProgramHelpBook()).ShowSearch("");
        return true;
    case kCmdProductSupport:
    case kCmdNewFeatures: ShowHelpTopic(std::to_string(id)); return true;
    case kCmdStatementHelp: ShowHelpTopic("text-window"); return true;
    default: return false;
    }
}

// Lists the same ids as OnCommand; a command added there needs its line here too, or this target
// does not enable it.
bool HelpCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    switch (state.Id()) {
    case kCmdHelpContents:
    case kCmdHelpSearch:
    case kCmdProductSupport:
    case kCmdNewFeatures:
    case kCmdStatementHelp: state.Enable(true); return true;
    default: return false;
    }
}

HelpCommandTarget& HelpCommands() {
    static HelpCommandTarget target;
    return target;
}

void InstallHelpBook() {
    // Both ports are static because only their addresses are handed over, and they must outlive
    // this call.
    static hb_ContextHelp contextHelp;
    InstallContextHelp(&contextHelp);
    static hb_KeywordHelp keywordHelp;
    InstallHelpViewer(&keywordHelp);
}
