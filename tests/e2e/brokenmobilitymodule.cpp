// Stand-ins for a qelt-mobility-http.so that does not work: built once
// without the entry point and once with one that makes no component.
#ifdef QELT_MAKES_NO_COMPONENT
extern "C" __attribute__((visibility("default"))) void* qelt_create_http_mobility_client(const void* settings)
{
    (void)settings;
    return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int qelt_not_the_mobility_entry_point()
{
    return 0;
}
#endif
