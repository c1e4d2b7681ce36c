/*
 * Maps StripPager's page position onto the two pager directions.
 */
#include "rooms/common/PageTurns.h"

#include "rooms/common/StripPager.h"

PageTurns pageTurns(std::int64_t currentPage, std::int64_t totalPages)
{
    switch (StripPager::position(currentPage, totalPages)) {
    case StripPager::PagePosition::Only:
        return { false, false };
    case StripPager::PagePosition::First:
        return { false, true };
    case StripPager::PagePosition::Last:
        return { true, false };
    case StripPager::PagePosition::Middle:
    // Outside falls through with Middle, so both turns stay open and the user can page back into
    // range.
    case StripPager::PagePosition::Outside:
        break;
    }
    return { true, true };
}
