namespace orrimel_test_support_anchor {}
