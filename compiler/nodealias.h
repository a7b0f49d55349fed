// Node aliases: nodes that an expansion found to be one (two macro pins wired
// together inside the macro, a pin grounded inside it) are recorded while the
// expansion runs and joined once, after every instance exists, so that the
// node numbers every later step reads stay put while scopes are still being
// built.
#pragma once

#include <vector>

class CCTDoc;
struct SchematicObject;

// A reference to one pin's node; a slot without a part stands for ground.
struct NodeSlot {
    SchematicObject* part = nullptr;
    int pin = 0;
};

// The node of `node` is to become the node of `joined`.
struct NodeAlias {
    NodeSlot node;
    NodeSlot joined;
};

// The number a slot names now: 0 for ground, -1 for a pin that has none.
int NodeSlotNumber(const NodeSlot& slot);

// Records that a's node is b's: nothing when b names a's node already; with a
// on ground and b a pin the two change sides. 0, or 15002 out of memory.
int AddNodeAlias(CCTDoc* document, NodeSlot a, NodeSlot b);

// Joins the first pin on node m with the first on node n (pins of included
// parts that are neither macro nor subcircuit calls): 0, or 15002. A number
// no pin uses joins nothing; 0 stands for ground.
int AliasNodesByNumber(CCTDoc* document, int m, int n);

// Joins every recorded alias: all nodes that aliases chain together become
// one node, ground when any of them is ground, else the node the last alias
// of the chain joined them to. The numbers left unused are filled from the
// top, so that the nodes stay numbered without gaps. Clears the list. 0, or
// 15002 out of memory.
int ResolveNodeAliases(CCTDoc* document);
