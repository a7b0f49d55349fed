// The program's string table: message and prompt texts by id.
//
// Each subsystem contributes its own rows with RegisterMessages at start-up (core's
// own rows are always present). Texts beginning "%E" are errors, "%W" warnings.
#pragma once

#include <vector>

struct MessageRow {
    int id;
    const char* text;
};

// Adds a table of rows; later tables win over earlier ones for the same id.
// The rows must outlive the program (static tables).
void RegisterMessages(const MessageRow* rows, int count);
// The text of an id, or null when the table has none.
const char* GetMessageText(int id);

// Rows that cost time to build and that most runs never show: the table asks
// for them only when an id they cover is not among the registered rows, once,
// and keeps
// them for the rest of the program. Registered rows win over supplied ones.
class MessageSupplier {
public:
    virtual ~MessageSupplier() = default;
    // Whether an id may be among the rows (looking others up builds nothing).
    virtual bool Covers(int id) const = 0;
    // Adds the rows; their texts must outlive the program.
    virtual void SupplyRows(std::vector<MessageRow>& rows) = 0;
};
// The supplier must outlive the program (a static object).
void RegisterMessageSupplier(MessageSupplier* supplier);
