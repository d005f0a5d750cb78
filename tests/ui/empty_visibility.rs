use zintel::Display;

// A forwarded empty visibility holds no token: the errors start at the
// keyword and at the variant's name.
macro_rules! items {
    ($v:vis, $w:vis, $n:ident) => {
        #[derive(Display)]
        $v union U {
            a: u8,
        }

        #[derive(Display)]
        enum E {
            /// a
            A,
            $w B,
        }
    };
}

items!(, , N);
