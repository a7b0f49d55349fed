// SPICE lines of digital parts: U lines (gates, gate arrays, three-state
// gates, AND-OR gates, flip-flops and latches, pull-ups, delay lines and
// converters) and the N and O lines of the digital input and output
// interfaces. Each becomes parts like any device line; a gate array becomes
// one part per gate. After expansion NumberAnalogDigitalNodes splits the
// node numbers into an analog and a digital numbering.
#pragma once

#include "compiler/statements.h"

class CCTDoc;

// The attribute of an FSTIM part that names the file signal of each pin, and
// that of a STIM part that seeds its random values.
constexpr int kAttrSignames = 30;
constexpr int kAttrStimulusSeed = 87;

// Letter handlers (the whole statement, upper-cased): 0, or 15055 after a
// message naming the statement.
int ReadDigitalPrimitiveLine(SpiceStatementContext& context, char* statement);  // U
int ReadDigitalInputLine(SpiceStatementContext& context, char* statement);      // N
int ReadDigitalOutputLine(SpiceStatementContext& context, char* statement);     // O

// Joins the nodes still aliased (ResolveNodeAliases) first. Then renumbers
// the nodes of a circuit with digital parts: each node takes the
// class of the first pin that uses it (ground stays analog) and a number in
// its class's own numbering; a pin of the other class on it reads node 0.
// The node-name table's digital entries get kind 1. The compiled circuit's
// analog node count becomes the analog nodes' count, and its digital node
// count is kept. Nothing happens in a circuit without digital parts. 0,
// 15002, or 15055 after a message naming a node that joins analog and
// digital pins (the interfaces such a node needs are not generated yet).
int NumberAnalogDigitalNodes(CCTDoc* document);
