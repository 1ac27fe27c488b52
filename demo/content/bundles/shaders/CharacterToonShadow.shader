// The character shader pair the graphics tiers switch between (CharacterToonShadow).
Shader "CharacterToonShadow" { }
