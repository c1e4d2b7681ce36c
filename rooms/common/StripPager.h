#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The paging of a row or column of tiles: how many tiles a page holds, the
// pages of the online users, and which users a page shows. A page always
// holds at least one tile, however little room there is, so there is never
// an empty page and the last page never asks for fewer than one user.
class StripPager {
public:
    using Ids = std::vector<std::string>;

    // Where a page number stands among the pages.
    enum class PagePosition {
        Only, // one page: no page buttons
        First,
        Middle,
        Last,
        Outside, // beyond the pages (users left while a later page was shown)
    };

    // Whole tiles of `tileExtent` that fit `space` once `gaps` is taken off,
    // never below 1.
    static std::int64_t pageSize(double space, double gaps, double tileExtent);

    // Consecutive pages of `pageSize` ids (at least 1), the last holding the rest.
    static std::vector<Ids> pages(const Ids& users, std::int64_t pageSize);

    // The last `count` ids of `users` (at least one; all when there are fewer).
    static Ids lastIds(const Ids& users, std::int64_t count);

    // The ids shown on page `currentPage` (from 1): every user while
    // `totalPages` is 1; on the last page of `pages` the last `pageSize`
    // users, so the last page is always full and repeats users of the page
    // before it; otherwise that page; nothing for a page outside the pages.
    static std::optional<Ids> pageInView(const Ids& users, const std::vector<Ids>& pages, std::int64_t pageSize,
        std::int64_t currentPage, std::int64_t totalPages);

    static PagePosition position(std::int64_t currentPage, std::int64_t totalPages);
};
