#pragma once
// Tests: neither pricing call (promotions, tax: see SaleRepository) is taken as silent any more, and a call
// under way then changes nothing. A header of its own, so that a suite's frame need not see the sale's types.
namespace pricing_silence {
void forget();
}
