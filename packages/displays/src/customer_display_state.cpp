/*
 * Registers the customer display's state and returns what the store then holds under that type.
 */
#include "brenvik/displays/customer_display_state.h"

namespace brenvik::displays {

std::shared_ptr<CustomerDisplayState> manage_customer_display_state(ipc::StateStore& store) {
  store.manage(std::make_shared<CustomerDisplayState>());
  return store.try_get<CustomerDisplayState>();
}

}  // namespace brenvik::displays
