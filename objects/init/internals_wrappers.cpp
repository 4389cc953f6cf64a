// The set-up steps of the built-in classes under their step names.
#include "boxes/box_classes.h"
#include "console/console_classes.h"
#include "flow/flow_classes.h"
#include "init/internals_steps.h"
#include "numbers/number_classes.h"
#include "operators/operator_classes.h"
#include "regex/kivpcre.h"
#include "routing/routing_classes.h"
#include "sendreceive/named_classes.h"
#include "seq/seq_classes.h"

extern "C" {

void absval_initclass(void)
{
    kiv::objects::abs_initclass();
}

void accum_initclass(void)
{
    // The qualification matters wherever the step and the set-up share a name: a plain
    // accum_initclass() would find this global function and call itself without end.
    kiv::objects::accum_initclass();
}

void bag_initclass(void)
{
    kiv::objects::bag_initclass();
}

void bangbang_initclass(void)
{
    kiv::objects::bangbang_initclass();
}

void change_initclass(void)
{
    kiv::objects::change_initclass();
}

void error_initclass(void)
{
    kiv::console::error_initclass();
}

void expr_initclass(void)
{
    kiv::objects::expr_initclass();
}

void gate_initclass(void)
{
    kiv::objects::gate_initclass();
}

void grab_initclass(void)
{
    kiv::objects::grab_initclass();
}

void ifthen_initclass(void)
{
    kiv::objects::ifthen_initclass();
}

void integer_initclass(void)
{
    kiv::objects::int_initclass();
}

void kivpcre_init(void)
{
    kiv::regex::kivpcre_init();
}

void obj2_init(void)
{
    kiv::objects::operators_initclass();
}

void pack_initclass(void)
{
    kiv::objects::pack_initclass();
}

void print_initclass(void)
{
    kiv::console::print_initclass();
}

void random_initclass(void)
{
    kiv::objects::random_initclass();
}

void receive_initclass(void)
{
    kiv::objects::receive_initclass();
}

void route_initclass(void)
{
    // One step covers two set-ups: kiv_objects_init looks for both route and messfilt among the
    // box classes and returns -1 when either is absent.
    kiv::objects::route_initclass();
    kiv::objects::messfilt_initclass();
}

void select_initclass(void)
{
    // The creators "select" and "sel" borrow the constructor of the registered box class select,
    // and return null while no such class is found.
    kiv::objects::select_initclass();
}

void send_initclass(void)
{
    kiv::objects::send_initclass();
}

void through_initclass(void)
{
    // In the step table this runs after receive and send but before value, so the first two
    // set-ups cannot count on its having run.
    kiv::objects::through_initclass();
}

void value_initclass(void)
{
    kiv::objects::value_initclass();
}

void midiseq_initclass(void)
{
    kiv::seq::seq_initclass();
}

}  // extern "C"
