/*
 * Pure paging arithmetic over id lists and page numbers, with no state. The caller computes a page
 * size from the available space and cuts the users into pages. It then asks which ids the current
 * page shows and where that page stands for the page buttons.
 */
#include "rooms/common/StripPager.h"

#include "services/util/ZRTools.h"

#include <algorithm>
#include <cmath>

std::int64_t StripPager::pageSize(double space, double gaps, double tileExtent)
{
    // The negated comparison also sends a NaN extent to 1, along with zero and negative extents.
    if (!(tileExtent > 0))
        return 1;
    // For example, space 500, gaps 9 and extent 115 give 491 / 115 = 4.27, truncated to 4; a
    // quotient below 1, or NaN, gives 1.
    auto whole = std::trunc((space - gaps) / tileExtent);
    if (!(whole >= 1))
        return 1;
    // The 1e15 cap keeps an infinite quotient inside the int64 range.
    return static_cast<std::int64_t>(std::min(whole, 1e15));
}

std::vector<StripPager::Ids> StripPager::pages(const Ids& users, std::int64_t pageSize)
{
    return ZRTools::arraySort(users, std::max<std::int64_t>(pageSize, 1));
}

StripPager::Ids StripPager::lastIds(const Ids& users, std::int64_t count)
{
    auto kept = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
    if (users.size() <= kept)
        return users;
    return Ids(users.end() - static_cast<std::ptrdiff_t>(kept), users.end());
}

std::optional<StripPager::Ids> StripPager::pageInView(const Ids& users, const std::vector<Ids>& pages,
    std::int64_t pageSize, std::int64_t currentPage, std::int64_t totalPages)
{
    if (totalPages == 1)
        return users;
    const auto count = static_cast<std::int64_t>(pages.size());
    // The last page is checked before the range test, so it is filled from the end of users rather
    // than taken from pages.
    if (count == currentPage)
        return lastIds(users, pageSize);
    if (currentPage >= 1 && currentPage <= count)
        return pages[static_cast<std::size_t>(currentPage - 1)];
    return std::nullopt;
}

StripPager::PagePosition StripPager::position(std::int64_t currentPage, std::int64_t totalPages)
{
    if (totalPages <= 1)
        return PagePosition::Only;
    if (currentPage < 1 || currentPage > totalPages)
        return PagePosition::Outside;
    if (currentPage == 1)
        return PagePosition::First;
    if (currentPage == totalPages)
        return PagePosition::Last;
    return PagePosition::Middle;
}
