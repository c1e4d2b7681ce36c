#pragma once

#include <cstdint>

// Which way a pager can turn from page `currentPage` of `totalPages`: none
// with one page, only forward from the first, only back from the last, both
// from a page between them (or beyond the pages, after users left).
struct PageTurns {
    bool earlier { false };
    bool later { false };
};

PageTurns pageTurns(std::int64_t currentPage, std::int64_t totalPages);
