/*
 * Gives the calling thread the utility QoS class, with no offset within it.
 */
#include "platform/Threads.h"

#include <pthread.h>

namespace Platform {

void lower_thread_priority() {
    pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0);
}

} // namespace Platform
