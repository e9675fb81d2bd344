#pragma once
// The program's wording of the page-range parser's messages (the Print
// dialog's), from its string table.

struct PageRangeMessages;

const PageRangeMessages& AVPageRangeMessages();
